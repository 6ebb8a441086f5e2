#pragma once
// The grants of the program's one capability, resolved for the window "main": local content
// only, no web view pattern, the defaults of "core", "dialog", "opener" and "fs" and reading
// and writing text files.
#include "context/permissions/resolved_grants.h"

namespace kol {

// Throws FatalError when a window pattern does not compile.
ResolvedGrants make_main_window_grants();

}  // namespace kol
