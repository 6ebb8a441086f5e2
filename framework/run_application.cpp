/*
 * Hands the builder and context straight to the platform backend and returns its result unchanged.
 */
#include "context/application_context.h"
#include "framework/application_builder.h"
#include "framework/backend.h"

namespace kol {

Result<void> run_application(ApplicationBuilder builder, ApplicationContext context) {
  return run_backend(std::move(builder), std::move(context));
}

}  // namespace kol
