#pragma once
// Base-directory variables of file-system scope patterns ("$HOME", "$APPDATA", ...) and the
// folders they stand for on this desktop (XDG folders and the home folder).
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kol {

// The folder for one variable such as "$APPDATA"; the application folders ("$APP...") are
// named after `identifier` inside their base folders. Absent: unknown variable, or a folder
// this desktop does not define (no music folder configured, say).
std::optional<std::string> base_directory(std::string_view variable, std::string_view identifier);

// "$APPDATA/**" becomes "<data folder>/<identifier>/**". A pattern that does not begin with
// "$" is returned unchanged.
Result<std::string> expand_base_directory(std::string_view pattern, std::string_view identifier);

}  // namespace kol
