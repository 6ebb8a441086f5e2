#pragma once
// The platform backend's entry: builds the application on the calling (main) thread and runs
// its event loop. Implemented once per platform (framework/gtk on Linux).
#include "framework/application_builder.h"
#include "framework/result.h"

namespace kol {

struct ApplicationContext;

Result<void> run_backend(ApplicationBuilder builder, ApplicationContext context);

}  // namespace kol
