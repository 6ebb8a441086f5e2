/*
 * Serves "open_url" and "reveal_item_in_dir" and attaches the opener page script. A URL must pass
 * the global "opener" URL scope, read under the authority lock; a path must be allowed by the
 * FileScope and must exist. Both then go to the platform, whose result answer turns into the
 * reply.
 */
#include "framework/services/opener.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "context/permissions/access_authority.h"
#include "framework/application.h"
#include "framework/command_table.h"
#include "framework/file_scope.h"
#include "framework/services/url_scope.h"

namespace kol::page_scripts {
extern const std::string_view opener;
}

namespace kol {

namespace {

// Deny patterns win. With no allow pattern, every URL is refused.
bool url_in_scope(Application& app, const std::string& url) {
  std::lock_guard lock(app.authority_lock());
  const auto& scope = get_global_scope<UrlPattern>(app.access_authority(), "opener", url_pattern_from_scope);
  return url_allowed(scope.allow, scope.deny, url);
}

CommandReply open_url(Application& app, ArgumentReader& args) {
  std::string url = args.text("url");
  if (args.failure()) return answer(*args.failure());
  if (!url_in_scope(app, url)) return CommandReply::error("Not allowed to open url " + url);
  return answer(app.platform().open_url(url));
}

CommandReply reveal_item_in_dir(Application& app, ArgumentReader& args) {
  std::string path = args.text("path");
  if (args.failure()) return answer(*args.failure());
  // Outside the scope the answer would tell the page whether the path exists.
  const FileScope* scope = app.state<FileScope>();
  // Without a managed FileScope every path is refused.
  if (scope == nullptr || !scope->is_allowed(path)) return CommandReply::error("forbidden path: " + path);
  std::error_code error;
  // The error_code overload reports failure as false instead of throwing, and an empty path is
  // refused outright.
  if (path.empty() || !std::filesystem::exists(path, error)) return CommandReply::error("path does not exist: " + path);
  return answer(app.platform().reveal_item_in_dir(path));
}

constexpr NamedCommand<Application> commands[] = {
    {"open_url", open_url},
    {"reveal_item_in_dir", reveal_item_in_dir},
};

}  // namespace

// The command table and page script become one plugin named "opener".
Plugin new_opener_plugin() { return service_with_commands("opener", commands, std::string(page_scripts::opener)); }

}  // namespace kol
