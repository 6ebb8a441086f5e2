#include "framework/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <system_error>
#include <variant>
#include <vector>

#include "framework/file_scope.h"

namespace kol {

namespace {

constexpr int max_link_hops = 40;
// Keeps "." + name + "." + suffix within the 255-byte limit of one file name.
constexpr std::size_t max_name_in_temp = 200;
constexpr std::size_t suffix_digits = 16;
constexpr std::string_view temporary_ending = ".tmp";

std::string os_error(int code) { return std::system_category().message(code); }

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The file a chain of symbolic links ends at; the path itself when it is no link or missing.
Result<std::string> follow_links(std::string path) {
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    if (hops == max_link_hops) return make_error(os_error(ELOOP));
    std::string target(info.st_size > 0 ? std::size_t(info.st_size) + 1 : 4096, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return make_error(os_error(errno));
    target.resize(std::size_t(n));
    path = target.starts_with('/') ? target : folder_of(path) + "/" + target;
  }
}

Result<void> write_all(int fd, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(os_error(errno));
    }
    data = data.subspan(std::size_t(n));
  }
  return {};
}

std::string random_suffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  char text[suffix_digits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

std::string temporary_prefix(const std::string& name) { return "." + name.substr(0, max_name_in_temp) + "."; }

bool is_temporary_of(std::string_view entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + suffix_digits + temporary_ending.size()) return false;
  if (!entry.starts_with(prefix) || !entry.ends_with(temporary_ending)) return false;
  for (char c : entry.substr(prefix.size(), suffix_digits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A save holds a lock on its temporary file until it is over, so one that nobody holds was
// left by a save that never finished (killed, crashed, power lost) and can go.
void remove_stale_temporaries(int folder, const std::string& name) {
  int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listing_fd), ::closedir);
  if (!listing) {
    ::close(listing_fd);
    return;
  }
  const std::string prefix = temporary_prefix(name);
  std::vector<std::string> candidates;
  while (dirent* entry = ::readdir(listing.get()))
    if (is_temporary_of(entry->d_name, prefix)) candidates.emplace_back(entry->d_name);

  for (const auto& candidate : candidates) {
    struct stat named {};
    if (::fstatat(folder, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor fd(::openat(folder, candidate.c_str(), O_WRONLY | flags));
    if (!fd.valid()) fd = FileDescriptor(::openat(folder, candidate.c_str(), O_RDONLY | flags));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !same_file(opened, named)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a save is under way
    // Its save may have renamed it between the listing and the lock.
    struct stat now {};
    if (::fstatat(folder, candidate.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, opened))
      (void)::unlinkat(folder, candidate.c_str(), 0);
  }
}

// The temporary file of one save: locked while it lives, removed unless it was renamed.
class TemporaryFile {
 public:
  TemporaryFile(int folder, FileDescriptor fd, std::string name)
      : folder_(folder), fd_(std::move(fd)), name_(std::move(name)) {}
  ~TemporaryFile() {
    // Removed while still locked, so no clean-up takes it for another save's file.
    if (!name_.empty()) (void)::unlinkat(folder_, name_.c_str(), 0);
  }
  TemporaryFile(TemporaryFile&& other) noexcept
      : folder_(other.folder_), fd_(std::move(other.fd_)), name_(std::exchange(other.name_, {})) {}

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  void release() { name_.clear(); }

 private:
  int folder_;
  FileDescriptor fd_;
  std::string name_;
};

// A new, locked temporary file beside `name`, or the errno of the failure.
std::variant<TemporaryFile, int> create_temporary(int folder, const std::string& name, mode_t mode) {
  for (int attempt = 0;; ++attempt) {
    std::string temporary = temporary_prefix(name) + random_suffix() + std::string(temporary_ending);
    FileDescriptor fd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid()) {
      if (errno == EEXIST && attempt < 100) continue;
      return errno;
    }
    (void)::flock(fd.get(), LOCK_EX);
    struct stat info {};
    // Another save's clean-up came between the create and the lock and removed it.
    if (::fstat(fd.get(), &info) == 0 && info.st_nlink > 0) return TemporaryFile(folder, std::move(fd), temporary);
  }
}

Result<void> sync_folder(int folder) {
  // Some file systems cannot flush a folder at all; the rename has happened either way.
  if (::fsync(folder) != 0 && errno != EINVAL) return make_error("the folder could not be flushed: " + os_error(errno));
  return {};
}

// The existing file, opened for writing only if it is still the regular file looked at.
Result<FileDescriptor> open_existing(int folder, const std::string& name, const struct stat& looked_at, int flags) {
  auto named = open_path(folder, name, false);
  if (!named) return make_error(named.error());
  auto fd = reopen_regular_file(named->get(), flags);
  if (!fd) return make_error(fd.error());
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return make_error(os_error(errno));
  if (!same_file(info, looked_at)) return make_error("it was replaced while it was being saved");
  return fd;
}

Result<void> write_in_place(int folder, const std::string& name, const struct stat& looked_at,
                            std::span<const std::uint8_t> data) {
  auto fd = open_existing(folder, name, looked_at, O_WRONLY);
  if (!fd) return make_error(fd.error());
  // Room first: a disk that fills up halfway would leave the file cut.
  if (!data.empty() && ::fallocate(fd->get(), FALLOC_FL_KEEP_SIZE, 0, off_t(data.size())) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    return make_error(os_error(errno));
  if (auto written = write_all(fd->get(), data); !written) return written;
  if (::ftruncate(fd->get(), off_t(data.size())) != 0) return make_error(os_error(errno));
  if (::fsync(fd->get()) != 0) return make_error(os_error(errno));
  return {};
}

Result<void> append_in_place(int folder, const std::string& name, const struct stat* existing,
                             std::span<const std::uint8_t> data, const WriteOptions& options) {
  FileDescriptor fd;
  if (existing != nullptr) {
    auto opened = open_existing(folder, name, *existing, O_WRONLY | O_APPEND);
    if (!opened) return make_error(opened.error());
    fd = std::move(*opened);
  } else {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd = FileDescriptor(::openat(folder, name.c_str(), flags, options.mode.value_or(0666)));
    if (!fd.valid()) return make_error(os_error(errno));
  }
  if (auto written = write_all(fd.get(), data); !written) return written;
  if (::fsync(fd.get()) != 0) return make_error(os_error(errno));
  return {};
}

enum class Replaced { yes, needs_in_place };

// The normal way: a temporary file beside the target, flushed, then renamed over it.
Result<Replaced> replace(int folder, const std::string& name, const struct stat* existing,
                         std::span<const std::uint8_t> data, const WriteOptions& options) {
  const mode_t create_mode = existing ? 0600 : mode_t(options.mode.value_or(0666) & 07777);
  auto created = create_temporary(folder, name, create_mode);
  if (const int* code = std::get_if<int>(&created)) {
    // A folder that takes no new file: the file itself may still be written.
    if (existing != nullptr && (*code == EACCES || *code == EPERM)) return Replaced::needs_in_place;
    return make_error("cannot create a file in its folder: " + os_error(*code));
  }
  TemporaryFile& temporary = std::get<TemporaryFile>(created);

  if (existing != nullptr) {
    // A group this user is no member of cannot be given to a new file.
    if (existing->st_gid != ::getegid() && ::fchown(temporary.fd(), uid_t(-1), existing->st_gid) != 0)
      return Replaced::needs_in_place;
    if (::fchmod(temporary.fd(), existing->st_mode & 07777) != 0) return make_error(os_error(errno));
  }
  if (auto written = write_all(temporary.fd(), data); !written) return make_error(written.error());
  if (::fsync(temporary.fd()) != 0) return make_error(os_error(errno));

  if (options.create_new) {
    // linkat() refuses an existing name, so a file created meanwhile is never replaced.
    if (::linkat(folder, temporary.name().c_str(), folder, name.c_str(), 0) != 0) return make_error(os_error(errno));
  } else {
    if (::renameat(folder, temporary.name().c_str(), folder, name.c_str()) != 0) return make_error(os_error(errno));
    temporary.release();
  }
  if (auto synced = sync_folder(folder); !synced) return make_error(synced.error());
  return Replaced::yes;
}

}  // namespace

Result<void> atomic_write(const std::string& path, std::span<const std::uint8_t> data, const WriteOptions& options,
                          const WritePathCheck& check) {
  if (path.empty()) return make_error("the path is empty");

  auto followed = follow_links(path);
  if (!followed) return make_error(followed.error());
  const std::string target = std::move(*followed);
  const std::string name = name_of(target);

  // Everything below happens relative to this descriptor, so the folder checked is the
  // folder written, whatever its path turns into meanwhile.
  FileDescriptor folder(::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return make_error("cannot open its folder: " + os_error(errno));
  if (check) {
    auto real_folder = descriptor_path(folder.get());
    if (!real_folder) return make_error(real_folder.error());
    if (!check(*real_folder == "/" ? "/" + name : *real_folder + "/" + name))
      return make_error("it leads outside the places that may be written");
  }
  if (name.empty() || name == "." || name == "..") return make_error("it is a folder");

  struct stat info {};
  const bool exists = ::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return make_error(os_error(errno));
  if (exists) {
    if (auto refusal = file_kind_refusal(info); !refusal.empty()) return make_error(refusal);
    if (options.create_new) return make_error("the file exists already");
    // Replacing the folder entry would get round a file that is write-protected.
    if (::faccessat(folder.get(), name.c_str(), W_OK, AT_EACCESS) != 0) return make_error(os_error(errno));
  } else if (!options.create && !options.create_new) {
    return make_error(os_error(ENOENT));
  }

  remove_stale_temporaries(folder.get(), name);
  const struct stat* existing = exists ? &info : nullptr;
  if (options.append) return append_in_place(folder.get(), name, existing, data, options);

  // A new file in the folder's place would split the hard links or hand the file to us.
  bool in_place = exists && (info.st_nlink > 1 || info.st_uid != ::geteuid());
  if (!in_place) {
    auto replaced = replace(folder.get(), name, existing, data, options);
    if (!replaced) return make_error(replaced.error());
    if (*replaced == Replaced::yes) return {};
  }
  return write_in_place(folder.get(), name, info, data);
}

}  // namespace kol
