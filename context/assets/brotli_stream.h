#pragma once
// Decoding one stored Brotli stream (RFC 7932) into a buffer of its own.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kol {

// The plain bytes, or absent when the bytes are not exactly one complete Brotli stream
// (corrupt, cut short or followed by more bytes). The buffer starts with room for
// `expected_size` bytes (the stream's own length when 0) and grows if the stream holds more.
// Throws std::bad_alloc when the decoder cannot get memory.
std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> stream,
                                                              std::size_t expected_size = 0);

}  // namespace kol
