#pragma once
// The file-system service's run-time scope: the paths the page may reach, grown as the user
// picks or drops files and folders. Every path is compared in its resolved form (absolute,
// no ".", "..", doubled separators or symbolic links), and admitted paths are literal: glob
// characters in a file name match only themselves.
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

struct stat;

namespace kol {

// The absolute path with "." and "..", doubled separators and every symbolic link resolved.
// Relative paths start at the current directory. A path that does not exist yet (a file
// about to be created) resolves its existing part and keeps the rest as written; a dangling
// link resolves to the path it points at. Fails on loops, unreadable folders and empty paths.
Result<std::string> resolve_path(std::string_view path);

// Checking the scope on what is really opened, not on a name resolved earlier: a folder
// component swapped for a symbolic link between the check and the open cannot lead elsewhere.

// Owns one open file descriptor.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A descriptor that only names what `name` (relative to the folder descriptor, or AT_FDCWD)
// leads to, with O_PATH: nothing is opened for real, so a FIFO cannot block and a device
// sees no open. `follow` follows a final symbolic link; without it the link itself is named.
Result<FileDescriptor> open_path(int folder, const std::string& name, bool follow);

// The absolute path the kernel holds for an open descriptor: where the file really is.
Result<std::string> descriptor_path(int fd);

// The file a path descriptor names, opened for real with `flags`, if it is a regular file;
// FIFOs, sockets, devices, links and folders get a text saying what they are.
Result<FileDescriptor> reopen_regular_file(int path_fd, int flags);

// "it is a folder", "it is a named pipe (FIFO), not a regular file", ...; empty for a
// regular file.
std::string file_kind_refusal(const struct stat& info);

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
