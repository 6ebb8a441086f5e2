#pragma once
// The file-system service's run-time scope: the paths the page may reach, grown as the user
// picks or drops files and folders. Every path is compared in its resolved form (absolute,
// no ".", "..", doubled separators or symbolic links), and admitted paths are literal: glob
// characters in a file name match only themselves.
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kol {

// The absolute path with "." and "..", doubled separators and every symbolic link resolved.
// Relative paths start at the current directory. A path that does not exist yet (a file
// about to be created) resolves its existing part and keeps the rest as written; a dangling
// link resolves to the path it points at. Fails on loops, unreadable folders and empty paths.
Result<std::string> resolve_path(std::string_view path);

class FileScope {
 public:
  // What an entry covers of its resolved path.
  enum class Reach {
    itself,    // the path alone
    children,  // the folder's direct entries
    below,     // everything below the folder, at any depth
  };

  // One file, and no other path because of it. An empty path names nothing and admits nothing.
  Result<void> allow_file(std::string_view path);
  // The folder and everything below it, or the folder and its direct entries.
  Result<void> allow_directory(std::string_view path, bool recursive);
  Result<void> forbid_file(std::string_view path);
  Result<void> forbid_directory(std::string_view path, bool recursive);

  // A path, optionally followed by "/*" (direct entries) or "/**" (everything below). Apart
  // from that suffix the text is a literal path.
  Result<void> allow_pattern(std::string_view pattern);
  Result<void> forbid_pattern(std::string_view pattern);

  // Forbidden entries win over allowed ones. An unresolvable path is never allowed.
  bool is_allowed(std::string_view path) const;
  // The same checks for a path resolve_path has already resolved.
  bool is_allowed_resolved(std::string_view resolved) const;
  bool is_forbidden_resolved(std::string_view resolved) const;

  struct Entry {
    std::string path;  // resolved
    Reach reach;
    bool operator==(const Entry&) const = default;
  };
  // An entry for a pattern as allow_pattern takes it, and whether it covers a resolved path.
  static Result<Entry> entry_for_pattern(std::string_view pattern);
  static bool covers(const Entry& entry, std::string_view resolved);
  std::vector<Entry> allowed() const;
  std::vector<Entry> forbidden() const;

 private:
  Result<void> add(std::vector<Entry>& list, std::string_view path, std::initializer_list<Reach> reaches);
  Result<void> add_pattern(std::vector<Entry>& list, std::string_view pattern);

  mutable std::mutex lock_;
  std::vector<Entry> allowed_;
  std::vector<Entry> forbidden_;
};

}  // namespace kol
