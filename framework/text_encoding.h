#pragma once
// Text as it arrives from outside: UTF-8 checks and repair, percent-decoding, and names that
// compare without regard to ASCII case.
#include <string>
#include <string_view>

#include "base/result.h"

namespace kol {

// A NUL byte counts as invalid.
bool is_valid_utf8(std::string_view bytes);

// The text with every byte that is not part of valid UTF-8 (a NUL included) replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

// The bytes a percent-encoded text stands for, NUL included; a "%" not followed by two
// hexadecimal digits is an error.
Result<std::string> percent_decode_bytes(std::string_view text);

// Strict: a "%" not followed by two hexadecimal digits, or an encoded NUL, is an error.
Result<std::string> percent_decode(std::string_view text);

bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace kol
