#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace kol {

// ZeroMQ's Z85 (RFC 32/Z85): 4 bytes become 5 characters; the input length must be a
// multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace kol
