#pragma once
// The content-security hash source of a script: "'sha256-" + Base64 of its SHA-256 + "'".
#include <cstdint>
#include <span>
#include <string>

namespace kol::asset_tool {

std::string sha256_hash_source(std::span<const std::uint8_t> script);

}  // namespace kol::asset_tool
