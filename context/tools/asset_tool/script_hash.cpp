/*
 * Computes a script's content-security hash source with GLib: the script's SHA-256 digest,
 * Base64-encoded and wrapped as 'sha256-…'.
 */
#include "context/tools/asset_tool/script_hash.h"

#include <glib.h>

#include <array>
#include <memory>

namespace kol::asset_tool {

std::string sha256_hash_source(std::span<const std::uint8_t> script) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
  g_checksum_update(checksum.get(), script.data(), static_cast<gssize>(script.size()));
  std::array<guint8, 32> digest{};
  // This is an in/out value: it goes in as the buffer's capacity of 32 and comes back as the
  // digest's actual length.
  gsize digest_length = digest.size();
  g_checksum_get_digest(checksum.get(), digest.data(), &digest_length);

  std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest.data(), digest_length), &g_free);
  return "'sha256-" + std::string(base64.get()) + "'";
}

}  // namespace kol::asset_tool
