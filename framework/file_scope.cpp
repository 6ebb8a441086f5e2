/*
 * Turns paths into an absolute form with no links by walking them one component at a time: each
 * component is checked with lstat and links are followed here. It also keeps FileScope's allowed
 * and forbidden entry lists, which are compared against such resolved paths. The descriptor
 * helpers work in this order: open_path names a file with O_PATH, descriptor_path asks
 * /proc/self/fd where it really is, and reopen_regular_file opens that same inode for real after
 * checking its type. Both lists are guarded by lock_. Resolving, which touches the file system,
 * happens before the lock is taken.
 */
#include "framework/file_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kol {

namespace {

// Linux gives up after 40 links in one lookup; so do we.
constexpr int max_link_hops = 40;

// existing is always a real folder path with no links. Once one component is missing, each later
// component is appended to missing without another lstat.
struct Walk {
  std::string existing = "/";        // resolved, exists, no links
  std::vector<std::string> missing;  // components below it that do not exist (yet)
  int link_hops = 0;
};

// folder must not be empty. join("/", "etc") gives "/etc", and join("/etc", "x") gives "/etc/x",
// with no doubled slash.
std::string join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// "/a/b" gives "/a". "/a", "/" and a text with no slash all give "/".
std::string parent_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == 0 || slash == std::string_view::npos) return "/";
  return std::string(path.substr(0, slash));
}

std::string os_error(int code) { return std::system_category().message(code); }

// readlink neither terminates the text nor reports truncation, so a result that fills the buffer
// is retried with double the size (256, 512, ...).
Result<std::string> read_link(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return make_error(os_error(errno));
    if (std::size_t(n) < target.size()) {
      target.resize(std::size_t(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The state is shared with the recursive calls for link targets. An absolute target restarts at
// "/", and a relative one continues from existing. Example: for "/a/l/b" with l pointing to
// "../x", existing becomes "/" and then "/x", and "b" then gives "/x/b".
Result<void> walk(std::string_view path, Walk& state) {
  if (!path.empty() && path.front() == '/') {
    state.existing = "/";
    state.missing.clear();
  }
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." cancels a missing component first. Otherwise it takes the parent of existing as text,
      // which is correct because existing has no links left in it.
      if (!state.missing.empty())
        state.missing.pop_back();
      else
        state.existing = parent_of(state.existing);
      continue;
    }
    if (!state.missing.empty()) {
      state.missing.emplace_back(part);
      continue;
    }
    std::string candidate = join(state.existing, part);
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0) {
      // ENOTDIR appears when an earlier component is a file. Like ENOENT it only marks the rest as
      // missing, while other errors fail the whole walk.
      if (errno != ENOENT && errno != ENOTDIR) return make_error(os_error(errno));
      state.missing.emplace_back(part);
      continue;
    }
    if (!S_ISLNK(info.st_mode)) {
      state.existing = std::move(candidate);
      continue;
    }
    // The count lives in the shared state, so links followed inside nested targets count too, and
    // the 41st fails with ELOOP.
    if (++state.link_hops > max_link_hops) return make_error(os_error(ELOOP));
    auto target = read_link(candidate);
    if (!target) return make_error(target.error());
    // A relative target starts at the link's own folder, which is `existing` right now.
    if (auto followed = walk(*target, state); !followed) return followed;
  }
  return {};
}

std::string proc_fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

FileDescriptor::~FileDescriptor() {
  // A default or moved-from object holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // The self check keeps a self-move from closing the descriptor it is about to keep.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Result<FileDescriptor> open_path(int folder, const std::string& name, bool follow) {
  // With follow false and O_PATH, a final symbolic link is opened as the link itself instead of
  // failing.
  int flags = O_PATH | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  int fd = ::openat(folder, name.c_str(), flags);
  if (fd < 0) return make_error(os_error(errno));
  return FileDescriptor(fd);
}

// The link text for /proc/self/fd/N is where the kernel holds the open file now, not the name it
// was opened by.
Result<std::string> descriptor_path(int fd) {
  auto target = read_link(proc_fd_path(fd));
  if (!target) return make_error("cannot tell where the file is: " + target.error());
  // Anything but an absolute path (a pipe, a socket, a path outside our root) is nowhere the
  // scope can hold.
  if (!target->starts_with('/')) return make_error("cannot tell where the file is: " + *target);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return make_error(os_error(errno));
  // The kernel marks a removed file by appending " (deleted)" to its last path.
  if (info.st_nlink == 0) return make_error("it was removed meanwhile");
  return target;
}

std::string file_kind_refusal(const struct stat& info) {
  // Only the type bits are compared, and any type not listed falls through to the general text
  // after the switch.
  switch (info.st_mode & S_IFMT) {
    case S_IFREG:
      return {};
    case S_IFDIR:
      return "it is a folder";
    case S_IFIFO:
      return "it is a named pipe (FIFO), not a regular file";
    case S_IFSOCK:
      return "it is a socket, not a regular file";
    case S_IFCHR:
    case S_IFBLK:
      return "it is a device, not a regular file";
    case S_IFLNK:
      return "it is a symbolic link, not a regular file";
  }
  return "it is not a regular file";
}

Result<FileDescriptor> reopen_regular_file(int path_fd, int flags) {
  struct stat named {};
  // fstat works on an O_PATH descriptor, so the type is checked before anything is really opened.
  if (::fstat(path_fd, &named) != 0) return make_error(os_error(errno));
  if (auto refusal = file_kind_refusal(named); !refusal.empty()) return make_error(refusal);
  // The magic link opens the very file the descriptor names, with no second walk by name.
  // O_NONBLOCK guards the open itself; it is cleared once the file is known to be regular.
  FileDescriptor fd(::open(proc_fd_path(path_fd).c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return make_error(os_error(errno));
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return make_error(os_error(errno));
  // The device and inode must match those of the path descriptor, so a file swapped in between
  // cannot pass.
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
    return make_error("it changed while it was opened");
  // The temporary O_NONBLOCK stays only when the caller asked for it.
  if ((flags & O_NONBLOCK) == 0) {
    int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return make_error(os_error(errno));
  }
  return fd;
}

Result<std::string> resolve_path(std::string_view path) {
  if (path.empty()) return make_error("an empty path names no file");
  Walk state;
  if (path.front() != '/') {
    std::string cwd(4096, '\0');
    // The buffer starts at 4096 bytes and doubles on ERANGE, and the text is then cut at its
    // terminating NUL.
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      if (errno != ERANGE) return make_error("cannot resolve " + std::string(path) + ": " + os_error(errno));
      cwd.resize(cwd.size() * 2);
    }
    cwd.resize(cwd.find('\0'));
    state.existing = cwd;
  }
  if (auto walked = walk(path, state); !walked)
    return make_error("cannot resolve " + std::string(path) + ": " + walked.error());
  std::string out = state.existing;
  // Example: with /tmp existing, "/tmp/new/f.txt" leaves existing "/tmp" and missing ["new",
  // "f.txt"], which gives "/tmp/new/f.txt".
  for (const auto& part : state.missing) out = join(out, part);
  return out;
}

Result<void> FileScope::add(std::vector<Entry>& list, std::string_view path, std::initializer_list<Reach> reaches) {
  auto resolved = resolve_path(path);
  if (!resolved) return make_error(resolved.error());
  std::lock_guard guard(lock_);
  for (Reach reach : reaches) {
    Entry entry{*resolved, reach};
    // An entry equal in both path and reach is kept once, so adding the same folder twice changes
    // nothing.
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(std::move(entry));
  }
  return {};
}

Result<void> FileScope::allow_file(std::string_view path) {
  // An empty file path succeeds and adds nothing, while an empty folder path fails in
  // resolve_path.
  if (path.empty()) return {};
  return add(allowed_, path, {Reach::itself});
}

Result<void> FileScope::forbid_file(std::string_view path) {
  if (path.empty()) return {};
  return add(forbidden_, path, {Reach::itself});
}

Result<void> FileScope::allow_directory(std::string_view path, bool recursive) {
  // A folder gets two entries: one for itself, and one for its children or everything below it.
  return add(allowed_, path, {Reach::itself, recursive ? Reach::below : Reach::children});
}

Result<void> FileScope::forbid_directory(std::string_view path, bool recursive) {
  return add(forbidden_, path, {Reach::itself, recursive ? Reach::below : Reach::children});
}

// children: "/a" covers "/a/b" but neither "/a" nor "/a/b/c". below: "/a" covers "/a/b/c" but not
// "/ab", because the next character must be '/'. Root is the special case, since every path starts
// with it.
bool FileScope::covers(const Entry& entry, std::string_view path) {
  switch (entry.reach) {
    case Reach::itself:
      return path == entry.path;
    case Reach::children:
      return path != entry.path && parent_of(path) == entry.path;
    case Reach::below:
      return path.size() > entry.path.size() && path.starts_with(entry.path) &&
             (entry.path == "/" || path[entry.path.size()] == '/');
  }
  return false;
}

namespace {
std::pair<std::string_view, FileScope::Reach> split_pattern(std::string_view pattern) {
  FileScope::Reach reach = FileScope::Reach::itself;
  if (pattern.ends_with("/**")) {
    reach = FileScope::Reach::below;
    pattern.remove_suffix(3);
  } else if (pattern.ends_with("/*")) {
    reach = FileScope::Reach::children;
    pattern.remove_suffix(2);
  }
  return {pattern.empty() ? std::string_view("/") : pattern, reach};
}
}  // namespace

Result<FileScope::Entry> FileScope::entry_for_pattern(std::string_view pattern) {
  auto [path, reach] = split_pattern(pattern);
  auto resolved = resolve_path(path);
  if (!resolved) return make_error(resolved.error());
  return Entry{std::move(*resolved), reach};
}

Result<void> FileScope::add_pattern(std::vector<Entry>& list, std::string_view pattern) {
  auto [path, reach] = split_pattern(pattern);
  return add(list, path, {reach});
}

Result<void> FileScope::allow_pattern(std::string_view pattern) { return add_pattern(allowed_, pattern); }

Result<void> FileScope::forbid_pattern(std::string_view pattern) { return add_pattern(forbidden_, pattern); }

bool FileScope::is_allowed(std::string_view path) const {
  auto resolved = resolve_path(path);
  return resolved && is_allowed_resolved(*resolved);
}

bool FileScope::is_allowed_resolved(std::string_view resolved) const {
  std::lock_guard guard(lock_);
  auto hit = [&](const Entry& e) { return covers(e, resolved); };
  // Forbidden entries are checked first, so they win no matter in which order the entries were
  // added.
  if (std::any_of(forbidden_.begin(), forbidden_.end(), hit)) return false;
  return std::any_of(allowed_.begin(), allowed_.end(), hit);
}

bool FileScope::is_forbidden_resolved(std::string_view resolved) const {
  std::lock_guard guard(lock_);
  return std::any_of(forbidden_.begin(), forbidden_.end(), [&](const Entry& e) { return covers(e, resolved); });
}

// These return copies made under the lock, so the caller never reads a list while it is being
// changed.
std::vector<FileScope::Entry> FileScope::allowed() const {
  std::lock_guard guard(lock_);
  return allowed_;
}

std::vector<FileScope::Entry> FileScope::forbidden() const {
  std::lock_guard guard(lock_);
  return forbidden_;
}

}  // namespace kol
