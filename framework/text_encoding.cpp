/*
 * Thin wrappers over GLib for UTF-8 checks and repair, percent-decoding and ASCII case-blind
 * comparison. percent_decode adds a NUL check on top of percent_decode_bytes.
 */
#include "framework/text_encoding.h"

#include <glib.h>

namespace kol {

bool is_valid_utf8(std::string_view bytes) { return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr); }

std::string valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  // GLib allocates the repaired copy; g_autofree frees it after the return has copied it into the
  // std::string.
  g_autofree gchar* fixed = g_utf8_make_valid(bytes.data(), gssize(bytes.size()));
  return fixed;
}

Result<std::string> percent_decode_bytes(std::string_view text) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) bytes = g_uri_unescape_bytes(text.data(), gssize(text.size()), nullptr, &error);
  if (!bytes) return make_error("invalid percent-encoding");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // GLib may give null data for an empty result, so an empty string stands in.
  return std::string(data ? data : "", size);
}

Result<std::string> percent_decode(std::string_view text) {
  auto decoded = percent_decode_bytes(text);
  // "a%00b" decodes to three bytes with a NUL in the middle, and is refused here.
  if (decoded && decoded->find('\0') != std::string::npos) return make_error("invalid percent-encoding");
  return decoded;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  // The sizes are compared first, so only equal-length names are compared byte by byte.
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kol
