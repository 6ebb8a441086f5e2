/*
 * Serves the "fs" commands, which list a folder, read a file's bytes and save a file. For each
 * request, scopes_of pairs the application's FileScope with the allow and deny entries from the
 * global grants and from the request's grants. A command first resolves its path and checks it by
 * name. It then opens the path and checks again the real path of the descriptor, or, for writes,
 * each real path atomic_write reports, before it touches any content. The drop hook adds dropped
 * paths to the same FileScope that later requests are checked against.
 */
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
#include "framework/command_table.h"
#include "framework/services/base_directories.h"
#include "framework/text_encoding.h"

namespace kol {

// Weak, so that a test build's own definition wins.
__attribute__((weak)) void seams::after_scope_check(const std::string&) {}

namespace {

// The operating system's text for an errno value.
std::string os_error(int code) { return std::system_category().message(code); }

// Error texts go back as JSON, which holds only valid UTF-8; a path may be any bytes.
CommandReply error_reply(const std::string& text) { return CommandReply::error(valid_utf8(text)); }

// Given both for a path that cannot be resolved and for one the scope refuses, so the reply does
// not tell the two apart.
CommandReply forbidden(const std::string& path) { return error_reply("forbidden path: " + path); }

// The path as the command names it, and its resolved form once the scope has admitted it.
struct CheckedPath {
  // The path as the page sent it, used only in reply texts.
  std::string given;
  // The path that is actually opened.
  std::string resolved;
};

// What the commands run against: the service's FileScope and what the grants give.
struct Scopes {
  // Borrowed from the application, so it must outlive the command that runs against it.
  const FileScope& scope;
  GrantedPaths granted;
};

// A deny entry from the grants, or a forbidden entry in the scope, refuses the path whatever
// admits it. For example, allowing /home/u and denying /home/u/secret refuses /home/u/secret/a.
bool in_scope(const Scopes& scopes, std::string_view resolved) {
  auto hit = [&](const FileScope::Entry& e) { return FileScope::covers(e, resolved); };
  const auto& granted = scopes.granted;
  if (std::any_of(granted.deny.begin(), granted.deny.end(), hit) || scopes.scope.is_forbidden_resolved(resolved))
    return false;
  return scopes.scope.is_allowed_resolved(resolved) || std::any_of(granted.allow.begin(), granted.allow.end(), hit);
}

// The seam runs after the name check and before the caller opens the path. Both a failed
// resolution and a refusal give nullopt.
std::optional<CheckedPath> check_file_scope(const Scopes& scopes, std::string given) {
  auto resolved = resolve_path(given);
  if (!resolved || !in_scope(scopes, *resolved)) return std::nullopt;
  seams::after_scope_check(*resolved);
  return CheckedPath{std::move(given), std::move(*resolved)};
}

// The check above went by name; the file opened is checked again where it really is.
bool opened_in_scope(const Scopes& scopes, int fd) {
  // A descriptor whose real path cannot be told counts as out of scope.
  auto real = descriptor_path(fd);
  return real && in_scope(scopes, *real);
}

// What the grants attached to the request and the service's global scope give, converted
// once per scope by the authority's cache.
GrantedPaths granted_paths(Application& app, const std::optional<std::vector<AllowedCommandEntry>>& grants) {
  // Copied into the lambda, so the conversion does not depend on the config reference.
  const std::string identifier = app.context().config.identifier;
  auto convert = [identifier](const ScopeObject& object) { return granted_path_entry(object, identifier); };
  // Held across both lookups, because they read the authority's shared cache.
  std::lock_guard lock(app.authority_lock());
  auto global = get_global_scope<FileScope::Entry>(app.access_authority(), "fs", convert);
  auto command = get_command_scope<FileScope::Entry>(app.access_authority(), grants, convert);
  // Global entries first, then the command's. The order does not matter to in_scope, which only
  // asks whether any entry covers the path.
  GrantedPaths paths{std::move(global.allow), std::move(global.deny)};
  paths.allow.insert(paths.allow.end(), command.allow.begin(), command.allow.end());
  paths.deny.insert(paths.deny.end(), command.deny.begin(), command.deny.end());
  return paths;
}

// Builds one listing entry. A FIFO, socket or device has all three flags false.
Json directory_item(std::string name, bool is_directory, bool is_file, bool is_symlink) {
  return Json{{"name", std::move(name)}, {"isDirectory", is_directory}, {"isFile", is_file}, {"isSymlink", is_symlink}};
}

CommandReply read_dir(const Scopes& scopes, const CheckedPath& path) {
  auto fail = [&](const std::string& cause) { return error_reply("cannot read folder " + path.given + ": " + cause); };
  // O_DIRECTORY refuses anything else before it is opened: a FIFO or a device never is.
  int fd = ::open(path.resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // O_DIRECTORY fails with ENOTDIR on a non-folder, which gets its own wording.
  if (fd < 0) return fail(errno == ENOTDIR ? "it is not a folder" : os_error(errno));
  // After fdopendir succeeds, the DIR owns fd and closedir closes it.
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(fd), ::closedir);
  // When fdopendir fails, the descriptor is still ours to close.
  if (!folder) {
    ::close(fd);
    return fail(os_error(errno));
  }
  // Checked with the open descriptor, so a folder swapped in after the name check is refused.
  if (!opened_in_scope(scopes, fd)) return forbidden(path.given);
  Json items = Json::array();
  for (;;) {
    // readdir returns null both at the end and on error; errno, cleared first, tells which.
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
    // Some file systems leave d_type unknown. fstatat relative to the open folder, with no follow,
    // reports a symlink as a link and not as its target.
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

// 67108864 bytes gives "64.0 MiB"; 1572864 gives "1.5 MiB".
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
  // The open path is checked in scope before it is reopened for reading.
  if (!opened_in_scope(scopes, named->get())) return forbidden(path.given);
  auto fd = reopen_regular_file(named->get(), O_RDONLY);
  if (!fd) return fail(fd.error());
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return fail(os_error(errno));
  const auto size = std::uint64_t(info.st_size);
  // A 70 MiB file is refused before any read, as "73400320 bytes (70.0 MiB)".
  if (size > max_text_file_size) return too_large(std::to_string(size) + " bytes (" + size_in_mib(size) + ")");

  Bytes content;
  // The size from fstat only sizes the buffer; the loop below enforces the limit itself.
  content.reserve(size);
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd->get(), chunk, sizeof chunk);
    if (n < 0) {
      // A read interrupted by a signal is retried and is not an error.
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

// The "options" header of "write_text_file". Absent, empty or null: the defaults.
WriteOptions read_write_options(ArgumentReader options) {
  // create keeps WriteOptions' own default when the key is absent; append and createNew take the
  // flag's default.
  WriteOptions read;
  read.append = options.flag("append");
  read.create = options.flag("create", read.create);
  read.create_new = options.flag("createNew");
  if (const Json* mode = options.optional_value("mode")) {
    // 0o644 (420) passes. 4096, negative numbers and fractions are refused, and a refused mode
    // leaves the default.
    if (!mode->is_number_unsigned() || mode->get<std::uint64_t>() > 07777)
      options.refuse("mode", "must be permission bits from 0 to 0o7777");
    else
      read.mode = mode->get<unsigned>();
  }
  // Unknown keys are refused too, so a misspelt option is never silently ignored.
  for (const auto& key : options.keys())
    if (key != "append" && key != "create" && key != "createNew" && key != "mode")
      options.refuse(key, "no such write option");
  return read;
}

// The path comes percent-encoded in a header, and the file's bytes come as the body.
CommandReply write_text_file(Scopes& scopes, ArgumentReader& args) {
  auto decoded = percent_decode(args.required_header("path"));
  // percent_decode also refuses an encoded NUL, which could cut the path short.
  if (!decoded) args.refuse("path", decoded.error());
  if (args.failure()) return error_reply(args.failure()->message);
  auto path = check_file_scope(scopes, *decoded);
  if (!path) return forbidden(*decoded);

  const Bytes& body = args.body();
  // Options are read only after the path passed the name check, so a bad path is answered as
  // forbidden first.
  WriteOptions options = read_write_options(args.header_object("options"));
  if (args.failure()) return error_reply(args.failure()->message);
  bool left_scope = false;
  // atomic_write calls this with real paths. left_scope keeps the answer of the last call.
  auto still_in_scope = [&](const std::string& real_path) {
    left_scope = !in_scope(scopes, real_path);
    return !left_scope;
  };
  auto written = atomic_write(path->resolved, body, options, still_in_scope);
  // A refusal by the scope is reported as forbidden rather than as atomic_write's own error.
  if (left_scope) return forbidden(path->given);
  if (!written) return error_reply("cannot write " + path->given + ": " + written.error());
  // Success answers JSON null.
  return CommandReply::json(nullptr);
}

// One body for both read commands; which reader runs is fixed at compile time.
template <CommandReply (*run)(const Scopes&, const CheckedPath&)>
CommandReply read_command(Scopes& scopes, ArgumentReader& args) {
  std::string given = args.text("path");
  args.object("options");  // none are read, but malformed ones are refused
  if (args.failure()) return error_reply(args.failure()->message);
  auto path = check_file_scope(scopes, given);
  if (!path) return forbidden(given);
  return run(scopes, *path);
}

// The names the page invokes. command_table_handler and find_command look commands up here.
constexpr NamedCommand<Scopes> commands[] = {
    {"read_dir", read_command<read_dir>},
    {"read_text_file", read_command<read_text_file>},
    {"write_text_file", write_text_file},
};

// Fails when setup never managed a FileScope. Grants are collected again for each request.
Result<Scopes> scopes_of(Application& app, const CommandRequest& request) {
  FileScope* scope = app.state<FileScope>();
  if (scope == nullptr) return make_error("the file-system service is not set up");
  return Scopes{*scope, granted_paths(app, request.grants)};
}

}  // namespace

// Each step may fail: no text "path", a base-directory variable that cannot be expanded, or a
// pattern FileScope rejects.
std::optional<FileScope::Entry> granted_path_entry(const ScopeObject& object, std::string_view identifier) {
  const std::string* pattern = scope_text(object, "path");
  if (pattern == nullptr) return std::nullopt;
  auto expanded = expand_base_directory(*pattern, identifier);
  if (!expanded) return std::nullopt;
  auto entry = FileScope::entry_for_pattern(*expanded);
  if (!entry) return std::nullopt;
  return std::move(*entry);
}

// Skips the application and its authority: only the given scope and grants decide. The default, no
// grants, leaves the scope alone.
std::optional<CommandReply> run_file_system_command(const FileScope& scope, const InvokeMessage& message,
                                                    const GrantedPaths& granted) {
  auto run = find_command<Scopes>(commands, message.command);
  if (run == nullptr) return std::nullopt;
  Scopes scopes{scope, granted};
  ArgumentReader args(message);
  return run(scopes, args);
}

// stat follows links, so a link to a folder is admitted as a folder. Everything else, a path stat
// cannot read included, goes to allow_file. Both results are dropped.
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

// The drop hook does nothing while no FileScope is managed.
Plugin new_file_system_plugin() {
  Plugin service;
  service.name = "fs";
  service.setup = [](Application& app) { app.manage(std::make_shared<FileScope>()); };
  service.command_handler = command_table_handler<Scopes>(commands, scopes_of);
  service.hooks.on_drop = [](Application& app, const std::vector<std::string>& paths) {
    if (FileScope* scope = app.state<FileScope>()) admit_dropped_paths(*scope, paths);
  };
  return service;
}

}  // namespace kol
