/*
 * Encodes bytes as Z85, four bytes at a time into five characters from an 85-character alphabet.
 */
#include "framework/z85.h"

#include <stdexcept>

namespace kol {

std::string z85_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  // The length is checked before anything is written, so there is no partial output.
  if (bytes.size() % 4 != 0) throw std::invalid_argument("Z85 input length must be a multiple of 4");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // Big-endian: the first byte is the most significant.
    std::uint32_t value = (std::uint32_t(bytes[i]) << 24) | (std::uint32_t(bytes[i + 1]) << 16) |
                          (std::uint32_t(bytes[i + 2]) << 8) | std::uint32_t(bytes[i + 3]);
    char block[5];
    // The least significant base-85 digit fills the last position. Bytes 0,0,0,85 give value 85,
    // and so alphabet indexes 0,0,0,1,0.
    for (int j = 4; j >= 0; --j) {
      block[j] = alphabet[value % 85];
      value /= 85;
    }
    out.append(block, 5);
  }
  return out;
}

}  // namespace kol
