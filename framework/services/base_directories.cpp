/*
 * Maps base-directory variables to folders taken from GLib's XDG lookups, the home folder, the
 * executable's path and XDG_BIN_HOME. A lookup that gives null or an empty string is absent, and
 * below() carries that absence on, so a folder built on a missing base is absent too.
 * expand_base_directory resolves only the leading variable and appends the rest of the pattern to
 * it.
 */
#include "framework/services/base_directories.h"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <utility>

namespace kol {

namespace {

std::optional<std::string> text(const char* value) {
  // An empty value counts as undefined as well, so below() never builds a root path such as
  // "/logs" from it.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> special(GUserDirectory which) { return text(g_get_user_special_dir(which)); }

std::optional<std::string> below(std::optional<std::string> folder, std::string_view name) {
  if (!folder) return std::nullopt;
  return *folder + "/" + std::string(name);
}

std::optional<std::string> executable_folder() {
  std::string target(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", target.data(), target.size());
  // readlink does not add a terminator and cuts long targets short; a result that fills the whole
  // buffer may be cut, so it is refused.
  if (n <= 0 || std::size_t(n) >= target.size()) return std::nullopt;
  target.resize(std::size_t(n));
  std::size_t slash = target.rfind('/');
  // A program at "/app" has its slash at 0 and yields "/" rather than an empty folder.
  return slash == 0 ? std::string("/") : target.substr(0, slash);
}

std::optional<std::string> binaries_folder() {
  const char* bin_home = std::getenv("XDG_BIN_HOME");
  // Only an absolute XDG_BIN_HOME is used; a relative or unset one falls back to ~/.local/bin.
  if (bin_home != nullptr && bin_home[0] == '/') return std::string(bin_home);
  return below(text(g_get_home_dir()), ".local/bin");
}

}  // namespace

std::optional<std::string> base_directory(std::string_view variable, std::string_view identifier) {
  auto data = [] { return text(g_get_user_data_dir()); };
  auto app = [&](std::optional<std::string> base) { return below(std::move(base), identifier); };
  auto app_log = [&] { return below(app(data()), "logs"); };

  if (variable == "$HOME") return text(g_get_home_dir());
  if (variable == "$CONFIG") return text(g_get_user_config_dir());
  if (variable == "$DATA" || variable == "$LOCALDATA") return data();
  if (variable == "$CACHE") return text(g_get_user_cache_dir());
  if (variable == "$RUNTIME") return text(g_get_user_runtime_dir());
  if (variable == "$TEMP") return text(g_get_tmp_dir());
  if (variable == "$FONT") return below(data(), "fonts");
  if (variable == "$EXE") return binaries_folder();
  if (variable == "$RESOURCE") return executable_folder();
  if (variable == "$AUDIO") return special(G_USER_DIRECTORY_MUSIC);
  if (variable == "$DESKTOP") return special(G_USER_DIRECTORY_DESKTOP);
  if (variable == "$DOCUMENT") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (variable == "$DOWNLOAD") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (variable == "$PICTURE") return special(G_USER_DIRECTORY_PICTURES);
  if (variable == "$PUBLIC") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (variable == "$TEMPLATE") return special(G_USER_DIRECTORY_TEMPLATES);
  if (variable == "$VIDEO") return special(G_USER_DIRECTORY_VIDEOS);
  if (variable == "$APPCONFIG") return app(text(g_get_user_config_dir()));
  if (variable == "$APPDATA" || variable == "$APPLOCALDATA") return app(data());
  if (variable == "$APPCACHE") return app(text(g_get_user_cache_dir()));
  if (variable == "$APPLOG" || variable == "$LOG") return app_log();
  return std::nullopt;
}

Result<std::string> expand_base_directory(std::string_view pattern, std::string_view identifier) {
  if (!pattern.starts_with('$')) return std::string(pattern);
  std::size_t end = pattern.find('/');
  std::string_view variable = pattern.substr(0, end);
  auto folder = base_directory(variable, identifier);
  if (!folder) return make_error("the base directory " + std::string(variable) + " is not known on this system");
  if (end != std::string_view::npos) folder->append(pattern.substr(end));
  return *folder;
}

}  // namespace kol
