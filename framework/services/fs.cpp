#include "framework/services/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "framework/application.h"
#include "framework/command_arguments.h"
#include "framework/command_line.h"
#include "framework/services/base_directories.h"

namespace kol {

// Weak, so that a test build's own definition wins.
__attribute__((weak)) void seams::after_scope_check(const std::string&) {}

namespace {

std::string os_error(int code) { return std::system_category().message(code); }

// Error texts go back as JSON, which holds only valid UTF-8; a path may be any bytes.
CommandReply error_reply(const std::string& text) { return CommandReply::error(valid_utf8(text)); }

CommandReply forbidden(const std::string& path) { return error_reply("forbidden path: " + path); }

Result<std::string> path_argument(std::string_view command, const InvokeMessage& message) {
  auto path = read_string_argument(command, "path", message);
  if (!path) return path;
  const Json& json = std::get<Json>(message.payload);
  if (json.contains("options") && !json.at("options").is_null() && !json.at("options").is_object())
    return make_error(invalid_args(command, "options", "the options must be an object"));
  return path;
}

// The path as the command names it, and its resolved form once the scope has admitted it.
struct CheckedPath {
  std::string given;
  std::string resolved;
};

struct Scopes {
  const FileScope& scope;
  const GrantedPaths& granted;
};

bool in_scope(const Scopes& scopes, std::string_view resolved) {
  auto hit = [&](const FileScope::Entry& e) { return FileScope::covers(e, resolved); };
  const auto& granted = scopes.granted;
  if (std::any_of(granted.deny.begin(), granted.deny.end(), hit) || scopes.scope.is_forbidden_resolved(resolved))
    return false;
  return scopes.scope.is_allowed_resolved(resolved) || std::any_of(granted.allow.begin(), granted.allow.end(), hit);
}

std::optional<CheckedPath> check_file_scope(const Scopes& scopes, std::string given) {
  auto resolved = resolve_path(given);
  if (!resolved || !in_scope(scopes, *resolved)) return std::nullopt;
  seams::after_scope_check(*resolved);
  return CheckedPath{std::move(given), std::move(*resolved)};
}

// The check above went by name; the file opened is checked again where it really is.
bool opened_in_scope(const Scopes& scopes, int fd) {
  auto real = descriptor_path(fd);
  return real && in_scope(scopes, *real);
}

// What the grants attached to the request and the service's global scope give, converted
// once per scope by the authority's cache.
GrantedPaths granted_paths(Application& app, const std::optional<std::vector<AllowedCommandEntry>>& grants) {
  const std::string identifier = app.context().config.identifier;
  auto convert = [identifier](const ScopeObject& object) { return granted_path_entry(object, identifier); };
  std::lock_guard lock(app.authority_lock());
  auto global = get_global_scope<FileScope::Entry>(app.access_authority(), "fs", convert);
  auto command = get_command_scope<FileScope::Entry>(app.access_authority(), grants, convert);
  GrantedPaths paths{std::move(global.allow), std::move(global.deny)};
  paths.allow.insert(paths.allow.end(), command.allow.begin(), command.allow.end());
  paths.deny.insert(paths.deny.end(), command.deny.begin(), command.deny.end());
  return paths;
}

Json directory_item(std::string name, bool is_directory, bool is_file, bool is_symlink) {
  return Json{{"name", std::move(name)}, {"isDirectory", is_directory}, {"isFile", is_file}, {"isSymlink", is_symlink}};
}

CommandReply read_dir(const Scopes& scopes, const CheckedPath& path) {
  auto fail = [&](const std::string& cause) { return error_reply("cannot read folder " + path.given + ": " + cause); };
  // O_DIRECTORY refuses anything else before it is opened: a FIFO or a device never is.
  int fd = ::open(path.resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errno == ENOTDIR ? "it is not a folder" : os_error(errno));
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(fd), ::closedir);
  if (!folder) {
    ::close(fd);
    return fail(os_error(errno));
  }
  if (!opened_in_scope(scopes, fd)) return forbidden(path.given);
  Json items = Json::array();
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(os_error(errno));
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // The page names files by JSON text; a name that is no UTF-8 could only reach it changed,
    // and a changed name may be another file's.
    if (!is_valid_utf8(name)) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISDIR(info.st_mode)   ? DT_DIR
               : S_ISREG(info.st_mode) ? DT_REG
               : S_ISLNK(info.st_mode) ? DT_LNK
                                       : DT_UNKNOWN;
      }
    }
    items.push_back(directory_item(std::move(name), type == DT_DIR, type == DT_REG, type == DT_LNK));
  }
  return CommandReply::json(std::move(items));
}

std::string size_in_mib(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(1 << 20));
  return text;
}

CommandReply read_text_file(const Scopes& scopes, const CheckedPath& path) {
  auto fail = [&](const std::string& cause) { return error_reply("cannot read file " + path.given + ": " + cause); };
  auto too_large = [&](const std::string& size) {
    return fail("it is too large to open: " + size + "; the limit is " + size_in_mib(max_text_file_size));
  };
  auto named = open_path(AT_FDCWD, path.resolved, true);
  if (!named) return fail(named.error());
  if (!opened_in_scope(scopes, named->get())) return forbidden(path.given);
  auto fd = reopen_regular_file(named->get(), O_RDONLY);
  if (!fd) return fail(fd.error());
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return fail(os_error(errno));
  const auto size = std::uint64_t(info.st_size);
  if (size > max_text_file_size) return too_large(std::to_string(size) + " bytes (" + size_in_mib(size) + ")");

  Bytes content;
  content.reserve(size);
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd->get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) break;
    // A file that grows while it is read, or one that tells no size, is held to the limit too.
    if (content.size() + std::size_t(n) > max_text_file_size)
      return too_large("more than " + std::to_string(max_text_file_size) + " bytes");
    content.insert(content.end(), chunk, chunk + n);
  }
  return CommandReply::bytes(std::move(content));
}

CommandReply write_text_file(const Scopes& scopes, const InvokeMessage& message) {
  const std::string* header = message.headers.find("path");
  if (header == nullptr) return error_reply("write_text_file needs the file's path in the header `path`");
  auto decoded = percent_decode(*header);
  if (!decoded) return error_reply("the header `path` is not a valid path: " + decoded.error());
  auto path = check_file_scope(scopes, *decoded);
  if (!path) return forbidden(*decoded);

  const auto* body = std::get_if<Bytes>(&message.payload);
  if (body == nullptr) return error_reply("write_text_file expects the file's bytes as the raw request body");
  auto options = parse_write_options(message.headers.find("options"));
  if (!options) return error_reply("cannot write " + path->given + ": " + options.error());
  bool left_scope = false;
  auto still_in_scope = [&](const std::string& real_path) {
    left_scope = !in_scope(scopes, real_path);
    return !left_scope;
  };
  auto written = atomic_write(path->resolved, *body, *options, still_in_scope);
  if (left_scope) return forbidden(path->given);
  if (!written) return error_reply("cannot write " + path->given + ": " + written.error());
  return CommandReply::json(nullptr);
}

CommandReply read_command(const Scopes& scopes, const InvokeMessage& message,
                          CommandReply (*run)(const Scopes&, const CheckedPath&)) {
  auto given = path_argument(message.command, message);
  if (!given) return error_reply(given.error());
  auto path = check_file_scope(scopes, *given);
  if (!path) return forbidden(*given);
  return run(scopes, *path);
}

}  // namespace

Result<WriteOptions> parse_write_options(const std::string* header) {
  WriteOptions options;
  if (header == nullptr || header->empty()) return options;
  Json json;
  try {
    json = Json::parse(*header);
  } catch (const Json::parse_error& e) {
    return make_error(std::string("the write options are not valid JSON: ") + e.what());
  }
  if (json.is_null()) return options;
  if (!json.is_object()) return make_error("the write options must be a JSON object");
  for (const auto& [key, value] : json.items()) {
    bool* flag = key == "append"      ? &options.append
                 : key == "create"    ? &options.create
                 : key == "createNew" ? &options.create_new
                                      : nullptr;
    if (flag != nullptr) {
      if (!value.is_boolean()) return make_error("the write option `" + key + "` must be true or false");
      *flag = value.get<bool>();
    } else if (key == "mode") {
      if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 07777)
        return make_error("the write option `mode` must be permission bits from 0 to 0o7777");
      options.mode = value.get<unsigned>();
    } else {
      return make_error("unknown write option `" + valid_utf8(key) + "`");
    }
  }
  return options;
}

bool is_file_system_command(std::string_view command) {
  return command == "read_dir" || command == "read_text_file" || command == "write_text_file";
}

std::optional<FileScope::Entry> granted_path_entry(const ScopeObject& object, std::string_view identifier) {
  const std::string* pattern = scope_text(object, "path");
  if (pattern == nullptr) return std::nullopt;
  auto expanded = expand_base_directory(*pattern, identifier);
  if (!expanded) return std::nullopt;
  auto entry = FileScope::entry_for_pattern(*expanded);
  if (!entry) return std::nullopt;
  return std::move(*entry);
}

std::optional<CommandReply> run_file_system_command(const FileScope& scope, const InvokeMessage& message,
                                                    const GrantedPaths& granted) {
  const Scopes scopes{scope, granted};
  const std::string& command = message.command;
  if (command == "read_dir") return read_command(scopes, message, read_dir);
  if (command == "read_text_file") return read_command(scopes, message, read_text_file);
  if (command == "write_text_file") return write_text_file(scopes, message);
  return std::nullopt;
}

void admit_dropped_paths(FileScope& scope, const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    struct stat info {};
    // A path that cannot be resolved is simply not admitted: nothing to tell the page.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      (void)scope.allow_directory(path, true);
    else
      (void)scope.allow_file(path);
  }
}

Plugin new_file_system_plugin() {
  Plugin plugin;
  plugin.name = "fs";
  plugin.setup = [](Application& app) { app.manage(std::make_shared<FileScope>()); };
  plugin.command_handler = [](CommandRequest request) {
    Application* app = request.request_message.webview.app;
    FileScope* scope = app != nullptr ? app->state<FileScope>() : nullptr;
    if (!is_file_system_command(request.request_message.command)) return false;
    if (scope == nullptr) {
      request.reply.send(CommandReply::error("the file-system service is not set up"));
      return true;
    }
    GrantedPaths granted = granted_paths(*app, request.grants);
    request.reply.send(*run_file_system_command(*scope, request.request_message, granted));
    return true;
  };
  plugin.hooks.on_drop = [](Application& app, const std::vector<std::string>& paths) {
    if (FileScope* scope = app.state<FileScope>()) admit_dropped_paths(*scope, paths);
  };
  return plugin;
}

}  // namespace kol
