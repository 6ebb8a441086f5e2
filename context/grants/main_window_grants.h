#pragma once
// The grants of the program's one capability, resolved for the window "main", as records.
#include "context/permissions/resolved_grants.h"

namespace kol {

// Made from the generated tables of grant_tables.h. Throws FatalError when a window pattern
// does not compile.
ResolvedGrants make_main_window_grants();

}  // namespace kol
