#pragma once
// Writes resolved capability grants as C++ source: the constant tables of
// context/grants/grant_tables.h and main_window_grant_tables().
#include <string>

#include "context/tools/grants_tool/resolve_capability.h"

namespace kol::grants_tool {

// Throws std::runtime_error for a scope value that is not a JSON string, which the tables
// cannot hold.
std::string grant_tables_source_text(const CapabilityGrants& grants);

}  // namespace kol::grants_tool
