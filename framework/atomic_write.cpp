#include "framework/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace kol {

namespace {

constexpr int max_link_hops = 40;
// Keeps "." + name + suffix within the 255-byte limit of one file name.
constexpr std::size_t max_name_in_temp = 200;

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
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

// Closes the descriptor and removes the temporary file unless it was handed over.
class TemporaryFile {
 public:
  TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  Result<void> close() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return make_error(os_error(errno));
    return {};
  }
  void release() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
};

Result<void> sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return make_error(os_error(errno));
  int synced = ::fsync(fd);
  int code = errno;
  ::close(fd);
  // Some file systems cannot flush a folder at all; the rename has happened either way.
  if (synced != 0 && code != EINVAL) return make_error(os_error(code));
  return {};
}

Result<void> append_in_place(const std::string& target, std::span<const std::uint8_t> data, const WriteOptions& options,
                             bool exists) {
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  if (!exists) flags |= O_CREAT | O_EXCL;
  int fd = ::open(target.c_str(), flags, options.mode.value_or(0666));
  if (fd < 0) return make_error(os_error(errno));
  auto written = write_all(fd, data);
  if (written && ::fsync(fd) != 0) written = make_error(os_error(errno));
  if (::close(fd) != 0 && written) written = make_error(os_error(errno));
  return written;
}

}  // namespace

Result<void> atomic_write(const std::string& path, std::span<const std::uint8_t> data, const WriteOptions& options) {
  if (path.empty()) return make_error("the path is empty");

  auto followed = follow_links(path);
  if (!followed) return make_error(followed.error());
  const std::string target = std::move(*followed);

  struct stat info {};
  bool exists = ::stat(target.c_str(), &info) == 0;
  if (!exists && errno != ENOENT) return make_error(os_error(errno));
  if (exists) {
    if (S_ISDIR(info.st_mode)) return make_error("it is a folder");
    if (!S_ISREG(info.st_mode)) return make_error("it is not a regular file");
    if (options.create_new) return make_error("the file exists already");
    // Replacing the folder entry would get round a file that is write-protected.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return make_error(os_error(errno));
  } else if (!options.create && !options.create_new) {
    return make_error(os_error(ENOENT));
  }

  if (options.append) {
    return append_in_place(target, data, options, exists);
  }

  const std::string folder = folder_of(target);
  const std::string stem = name_of(target).substr(0, max_name_in_temp);
  const mode_t create_mode = exists ? 0600 : mode_t(options.mode.value_or(0666) & 07777);
  int fd = -1;
  std::string temporary_path;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary_path = folder + "/." + stem + "." + random_suffix() + ".tmp";
    fd = ::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (fd < 0 && (errno != EEXIST || attempt == 100))
      return make_error("cannot create a temporary file beside it: " + os_error(errno));
  }
  TemporaryFile temporary(fd, temporary_path);

  if (exists) {
    // Owner first: changing it may clear set-id bits, which the mode then restores.
    if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) (void)::fchown(fd, info.st_uid, info.st_gid);
    if (::fchmod(fd, info.st_mode & 07777) != 0) return make_error(os_error(errno));
  }
  if (auto written = write_all(fd, data); !written) return make_error(written.error());
  if (::fsync(fd) != 0) return make_error(os_error(errno));
  if (auto closed = temporary.close(); !closed) return make_error(closed.error());

  if (options.create_new) {
    // link() refuses an existing name, so a file created meanwhile is never replaced.
    if (::link(temporary.path().c_str(), target.c_str()) != 0) return make_error(os_error(errno));
  } else if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
    return make_error(os_error(errno));
  } else {
    temporary.release();
  }
  if (auto synced = sync_folder(folder); !synced)
    return make_error("the folder could not be flushed: " + synced.error());
  return {};
}

}  // namespace kol
