#pragma once
// Decoding one stored Brotli stream (RFC 7932) into a buffer of its own.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kol {

// The plain bytes, or absent when the bytes are not exactly one complete Brotli stream
// (corrupt, cut short or followed by more bytes). Throws std::bad_alloc when the decoder
// cannot get memory.
std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stream);

}  // namespace kol
