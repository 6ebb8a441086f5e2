#include "framework/services/opener.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "context/permissions/access_authority.h"
#include "framework/application.h"
#include "framework/command_arguments.h"
#include "framework/file_scope.h"
#include "framework/services/url_scope.h"

namespace kol::page_scripts {
extern const std::string_view opener;
}

namespace kol {

namespace {

// The one text argument a command needs.
Result<std::string> text_arg(const CommandRequest& request, const char* key) {
  return read_string_argument(request.request_message.command, key, request.request_message);
}

bool url_in_scope(Application& app, const std::string& url) {
  std::lock_guard lock(app.authority_lock());
  const auto& scope = get_global_scope<UrlPattern>(app.access_authority(), "opener", url_pattern_from_scope);
  return url_allowed(scope.allow, scope.deny, url);
}

Result<void> open_url(Application& app, const CommandRequest& request) {
  auto url = text_arg(request, "url");
  if (!url) return make_error(url.error());
  if (!url_in_scope(app, *url)) return make_error("Not allowed to open url " + *url);
  return app.platform().open_url(*url);
}

Result<void> reveal_item_in_dir(Application& app, const CommandRequest& request) {
  auto path = text_arg(request, "path");
  if (!path) return make_error(path.error());
  // Outside the scope the answer would tell the page whether the path exists.
  const FileScope* scope = app.state<FileScope>();
  if (scope == nullptr || !scope->is_allowed(*path)) return make_error("forbidden path: " + *path);
  std::error_code error;
  if (path->empty() || !std::filesystem::exists(*path, error)) return make_error("path does not exist: " + *path);
  return app.platform().reveal_item_in_dir(*path);
}

bool handle_opener_command(CommandRequest request) {
  const std::string& command = request.request_message.command;
  Result<void> (*run)(Application&, const CommandRequest&) = nullptr;
  if (command == "open_url")
    run = open_url;
  else if (command == "reveal_item_in_dir")
    run = reveal_item_in_dir;
  else
    return false;

  Application* app = request.request_message.webview.app;
  auto done =
      app ? run(*app, request) : Result<void>(make_error("the command `" + command + "` has no application to run in"));
  if (done)
    request.reply.send(CommandReply::json(nullptr));
  else
    reply_with_error(request.reply, done.error());
  return true;
}

}  // namespace

Plugin new_opener_plugin() {
  Plugin plugin;
  plugin.name = "opener";
  plugin.command_handler = handle_opener_command;
  plugin.page_script = std::string(page_scripts::opener);
  return plugin;
}

}  // namespace kol
