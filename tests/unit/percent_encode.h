#pragma once
// The page's encoding of the "path" header of write_text_file: every byte but A-Z a-z 0-9
// - _ . ! ~ * ' ( ) as "%" and two upper-case hexadecimal digits.
#include <cctype>
#include <cstdio>
#include <string>

namespace kol::testing {

inline std::string percent_encode(const std::string& text) {
  static const std::string keep = "-_.!~*'()";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || keep.find(char(c)) != std::string::npos) {
      out.push_back(char(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace kol::testing
