#pragma once
// Placeholder shapes until the permission model lands; the names and signatures below are the
// contract the framework's dispatch relies on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kol {

struct AllowedCommandEntry {
  std::optional<std::uint64_t> scope_id;
};

// Where the calling page came from: the program's own content, or a remote page and its URL.
struct CallerOrigin {
  bool local = true;
  std::string url;
};

struct AccessAuthority {
  bool has_app_manifest = false;
};

std::optional<std::vector<AllowedCommandEntry>> resolve_grants(const AccessAuthority& authority,
                                                               std::string_view command_key,
                                                               std::string_view window_label,
                                                               std::string_view webview_label,
                                                               const CallerOrigin& origin);

}  // namespace kol
