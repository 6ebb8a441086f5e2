#include "framework/atomic_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tests/unit/temporary_folder.h"

namespace kol {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

unsigned mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Runs `body` in a child process and returns its exit status. As root the child first
// becomes "nobody", so permission checks apply to it as to a user.
int in_child(const std::function<int()>& body, bool unprivileged) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class AtomicWriteTest : public ::testing::Test {
 protected:
  AtomicWriteTest() {
    // Reachable by the unprivileged child.
    ::chmod(folder.path().c_str(), 0755);
    file = folder.make_file("notes.md", "old content");
  }
  // Nothing but what the test made: no temporary file left behind.
  void expect_only(std::vector<std::string> names, const std::string& sub = "") {
    auto present = folder.names_in(sub);
    std::sort(present.begin(), present.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(present, names);
  }

  testing::TemporaryFolder folder;
  std::string file;
};

TEST_F(AtomicWriteTest, ReplacesTheContentAndKeepsThePermissionBits) {
  for (unsigned mode : {0640u, 0600u, 0755u, 0444u | 0200u}) {
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    std::string content = "new content " + std::to_string(mode);
    ASSERT_TRUE(atomic_write(file, bytes_of(content)));
    EXPECT_EQ(testing::read_file(file), content);
    EXPECT_EQ(mode_of(file), mode);
  }
  // Shorter than before: nothing of the old bytes remains.
  ASSERT_TRUE(atomic_write(file, bytes_of("x")));
  EXPECT_EQ(testing::read_file(file), "x");
  expect_only({"notes.md"});
}

TEST_F(AtomicWriteTest, NewFilesGetTheRequestedModeUnderTheUmask) {
  mode_t previous = ::umask(022);
  auto plain = atomic_write(folder / "plain.md", bytes_of("a"));
  auto private_mode = atomic_write(folder / "private.md", bytes_of("b"), {.mode = 0600});
  auto masked = atomic_write(folder / "masked.md", bytes_of("c"), {.mode = 0777});
  ::umask(previous);
  ASSERT_TRUE(plain && private_mode && masked);
  EXPECT_EQ(mode_of(folder / "plain.md"), 0644u);
  EXPECT_EQ(mode_of(folder / "private.md"), 0600u);
  EXPECT_EQ(mode_of(folder / "masked.md"), 0755u);
  EXPECT_EQ(testing::read_file(folder / "private.md"), "b");
  expect_only({"notes.md", "plain.md", "private.md", "masked.md"});
}

TEST_F(AtomicWriteTest, WritingThroughALinkReplacesItsTarget) {
  folder.make_folder("real");
  std::string target = folder.make_file("real/target.md", "old");
  ASSERT_EQ(::symlink("real/target.md", (folder / "hop1.md").c_str()), 0);
  ASSERT_EQ(::symlink("hop1.md", (folder / "hop2.md").c_str()), 0);
  ASSERT_TRUE(atomic_write(folder / "hop2.md", bytes_of("through the links")));
  EXPECT_EQ(testing::read_file(target), "through the links");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "hop1.md"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "hop2.md"));
  expect_only({"target.md"}, "real");

  // A dangling link creates the file it points at.
  ASSERT_EQ(::symlink("real/later.md", (folder / "later.md").c_str()), 0);
  ASSERT_TRUE(atomic_write(folder / "later.md", bytes_of("created")));
  EXPECT_EQ(testing::read_file(folder / "real/later.md"), "created");
}

TEST_F(AtomicWriteTest, RefusedWritesLeaveEverythingAsItWas) {
  folder.make_folder("folder.md");
  folder.make_file("folder.md/inside", "inside");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
  const std::pair<std::string, std::string> cases[] = {
      {folder / "folder.md", "it is a folder"},
      {folder / "pipe", "it is not a regular file"},
      {folder / "missing/x.md", "No such file or directory"},
      {"", "the path is empty"},
  };
  for (const auto& [path, cause] : cases) {
    auto written = atomic_write(path, bytes_of("new"));
    ASSERT_FALSE(written) << path;
    EXPECT_NE(written.error().find(cause), std::string::npos) << written.error();
  }
  auto not_new = atomic_write(file, bytes_of("new"), {.create_new = true});
  ASSERT_FALSE(not_new);
  EXPECT_EQ(not_new.error(), "the file exists already");
  auto not_created = atomic_write(folder / "absent.md", bytes_of("new"), {.create = false});
  ASSERT_FALSE(not_created);
  EXPECT_EQ(not_created.error(), "No such file or directory");

  EXPECT_EQ(testing::read_file(file), "old content");
  EXPECT_EQ(testing::read_file(folder / "folder.md/inside"), "inside");
  expect_only({"notes.md", "folder.md", "pipe"});
  expect_only({"inside"}, "folder.md");
}

TEST_F(AtomicWriteTest, AReadOnlyFolderOrFileIsRefusedAndKeepsTheOldContent) {
  // A file anyone may write, in a folder that takes no new file: no temporary file can be made.
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
  EXPECT_EQ(in_child(
                [&] {
                  auto written = atomic_write(file, bytes_of("new content"));
                  return !written && written.error().find("Permission denied") != std::string::npos ? 0 : 1;
                },
                true),
            0);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  EXPECT_EQ(testing::read_file(file), "old content");
  expect_only({"notes.md"});

  // A write-protected file in a writable folder is not swapped out behind the protection.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  EXPECT_EQ(in_child([&] { return atomic_write(file, bytes_of("new content")) ? 1 : 0; }, true), 0);
  EXPECT_EQ(testing::read_file(file), "old content");
  expect_only({"notes.md"});
}

TEST_F(AtomicWriteTest, AWriteThatFailsHalfwayKeepsTheOldContentAndNoTemporaryFile) {
  // The file-size limit makes the write itself fail after some bytes have gone out.
  Bytes big(256 * 1024, 'n');
  EXPECT_EQ(in_child(
                [&] {
                  ::signal(SIGXFSZ, SIG_IGN);
                  rlimit limit{64 * 1024, 64 * 1024};
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  auto written = atomic_write(file, big);
                  return !written && written.error().find("File too large") != std::string::npos ? 0 : 1;
                },
                false),
            0);
  EXPECT_EQ(testing::read_file(file), "old content");
  expect_only({"notes.md"});
}

TEST_F(AtomicWriteTest, KeepsTheOwnerWhereThisProcessMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(file.c_str(), 04755), 0);
  ASSERT_TRUE(atomic_write(file, bytes_of("new")));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 04755u);
}

TEST_F(AtomicWriteTest, AppendAndCreateNew) {
  ASSERT_TRUE(atomic_write(file, bytes_of(" and more"), {.append = true}));
  EXPECT_EQ(testing::read_file(file), "old content and more");
  ASSERT_TRUE(atomic_write(folder / "fresh.md", bytes_of("1"), {.append = true}));
  ASSERT_TRUE(atomic_write(folder / "brand-new.md", bytes_of("2"), {.create_new = true}));
  EXPECT_EQ(testing::read_file(folder / "fresh.md"), "1");
  EXPECT_EQ(testing::read_file(folder / "brand-new.md"), "2");
  expect_only({"notes.md", "fresh.md", "brand-new.md"});
}

TEST_F(AtomicWriteTest, LongNamesStillGetATemporaryFile) {
  std::string name(250, 'n');
  name += ".md";
  ASSERT_TRUE(atomic_write(folder / name, bytes_of("long")));
  EXPECT_EQ(testing::read_file(folder / name), "long");
  expect_only({"notes.md", name});
}

}  // namespace
}  // namespace kol
