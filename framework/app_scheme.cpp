#include "framework/app_scheme.h"

#include <magic.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>

#include "framework/text_encoding.h"

namespace kol {

namespace {

// libmagic's cookie is loaded once and is not safe for concurrent use, so calls take turns.
class ContentDetector {
 public:
  static ContentDetector& instance() {
    static ContentDetector detector;
    return detector;
  }

  std::optional<std::string> detect(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!cookie_) return std::nullopt;
    const char* type = magic_buffer(cookie_, bytes.data(), bytes.size());
    if (!type) return std::nullopt;
    return std::string(type);
  }

  ContentDetector(const ContentDetector&) = delete;
  ContentDetector& operator=(const ContentDetector&) = delete;

 private:
  ContentDetector() : cookie_(magic_open(MAGIC_MIME_TYPE)) {
    if (cookie_ && magic_load(cookie_, nullptr) != 0) {
      magic_close(cookie_);
      cookie_ = nullptr;  // no database: every type comes from the extension
    }
  }
  ~ContentDetector() {
    if (cookie_) magic_close(cookie_);
  }

  magic_t cookie_;
  std::mutex mutex_;
};

// libmagic names the programming language it guesses for a text ("text/x-java" for an ES
// module, "text/x-c" for some CSS); those are plain text as far as serving goes. Taking them
// at their word would make the web view refuse the page's own script and style sheet.
bool names_plain_text(std::string_view type) { return type == "text/plain" || type.starts_with("text/x-"); }

bool is_unrecognised(std::string_view type) {
  return type == "application/octet-stream" || type == "application/x-empty" || type == "inode/x-empty";
}

std::optional<std::string_view> type_by_extension(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> types{{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
  }};
  for (const auto& [extension, type] : types)
    if (key.ends_with(extension)) return type;
  return std::nullopt;
}

// Percent-decoded, with sequences that are not UTF-8 replaced. A malformed escape leaves the
// path as it came.
std::string decode_path(std::string_view path) {
  auto decoded = percent_decode_bytes(path);
  return valid_utf8(decoded ? std::string_view(*decoded) : path);
}

// The path below the origin, as the table's keys spell it without their leading "/".
std::string requested_path(std::string_view request_path) {
  std::string_view raw = request_path.substr(0, request_path.find_first_of("?#"));
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string path = decode_path(raw);
  if (path.empty()) return "index.html";
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

}  // namespace

std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes) {
  if (key.ends_with(".svg")) return "image/svg+xml";
  const std::optional<std::string> detected = ContentDetector::instance().detect(bytes);
  if (detected && !is_unrecognised(*detected) && !names_plain_text(*detected)) return *detected;
  if (const auto type = type_by_extension(key)) return std::string(*type);
  if (detected && names_plain_text(*detected)) return "text/plain";
  return "application/octet-stream";
}

ServedFile serve_app_request(const BoxedAssetTable& assets, std::string_view request_path) {
  const std::string path = requested_path(request_path);
  const std::array<std::string, 4> candidates{"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                              "/index.html"};
  for (const std::string& key : candidates) {
    auto bytes = assets.get_asset(key);
    if (!bytes) continue;
    std::string content_type = content_type_for(key, *bytes);
    ServedFile file{key, std::move(*bytes), std::move(content_type)};
    if (file.content_type == "text/html") {
      const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
      if (!is_valid_utf8(text)) {
        const std::string valid = valid_utf8(text);
        file.bytes.assign(valid.begin(), valid.end());
      }
    }
    return file;
  }
  return ServedFile{};
}

}  // namespace kol
