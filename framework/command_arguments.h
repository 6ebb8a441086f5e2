#pragma once
// Reading a command's arguments, with the "invalid args" texts the page receives.
#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/command.h"

namespace kol {

// "invalid args `{key}` for command `{command}`: {cause}"
std::string invalid_args(std::string_view command, std::string_view key, const std::string& cause);

// The text argument `key` of a JSON payload; the error is the page's "invalid args" text.
Result<std::string> read_string_argument(std::string_view command, std::string_view key,
                                         const InvokeMessage& request_message);

// Strict: a "%" not followed by two hexadecimal digits, or an encoded NUL, is an error.
Result<std::string> percent_decode(std::string_view text);

}  // namespace kol
