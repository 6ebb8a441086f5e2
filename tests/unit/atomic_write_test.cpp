/*
 * Checks atomic_write by what it leaves on disk: the saved bytes, the permission bits, the owner,
 * whether the inode changed, and the folder listing, where any extra name means a temporary file
 * was left behind. Each test gets a fresh temporary folder holding notes.md with "old content".
 * Tests that need another user run their body through in_child, which as root drops to user and
 * group 65534 first. The two tests that must chown files skip when not run as root.
 */
#include "framework/atomic_write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <functional>

#include "tests/unit/temporary_folder.h"

namespace kol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters one for one into the byte vector that atomic_write takes.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The 07777 mask drops the file-type bits but keeps the setuid, setgid and sticky bits. A failed
// stat records a non-fatal failure and yields the zeroed mode 0.
unsigned mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

constexpr uid_t nobody = 65534;

// Returns the whole stat record so tests can compare inode, link count, owner and mode. A failed
// stat records a failure and returns a zeroed record.
struct stat stat_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

// Runs `body` in a child process and returns its exit status. As root the child first
// becomes "nobody" (user and group 65534, no other groups), so permission checks apply to it
// as to a user.
int in_child(const std::function<int()>& body, bool unprivileged) {
  // Child branch. _exit ends the child without running the parent's atexit handlers or flushing
  // the stdio buffers it shares with the parent. Exit code 90 marks a failed privilege drop, apart
  // from the 0 or 1 a body returns.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The groups and gid must be dropped before the uid, because once the uid is no longer root
    // the process may not change them.
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
         ::setresuid(nobody, nobody, nobody) != 0))
      ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal reports 100 plus the signal number, so a SIGKILL shows as 109 and
  // never reads as success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class AtomicWriteTest : public ::testing::Test {
 protected:
  AtomicWriteTest() {
    // Reachable by the unprivileged child.
    ::chmod(folder.path().c_str(), 0755);
    // file holds the full path of notes.md, which every test starts from.
    file = folder.make_file("notes.md", "old content");
  }
  // Nothing but what the test made: no temporary file left behind.
  void expect_only(std::vector<std::string> names, const std::string& sub = "") {
    // Both lists are sorted so the comparison ignores the order in which the folder lists its
    // entries.
    auto present = folder.names_in(sub);
    std::sort(present.begin(), present.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(present, names);
  }

  testing::TemporaryFolder folder;
  std::string file;
};

TEST_F(AtomicWriteTest, ReplacesTheContentAndKeepsThePermissionBits) {
  // 0444 | 0200 is 0644. Each mode is set before the save and must still be there after it, so a
  // replacement file has to take over the old bits.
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

// The umask is fixed at 022 and restored before the first assertion, so an early return from
// ASSERT cannot leave the process umask changed.
TEST_F(AtomicWriteTest, NewFilesGetTheRequestedModeUnderTheUmask) {
  mode_t previous = ::umask(022);
  auto plain = atomic_write(folder / "plain.md", bytes_of("a"));
  auto private_mode = atomic_write(folder / "private.md", bytes_of("b"), {.mode = 0600});
  auto masked = atomic_write(folder / "masked.md", bytes_of("c"), {.mode = 0777});
  ::umask(previous);
  ASSERT_TRUE(plain && private_mode && masked);
  EXPECT_EQ(mode_of(folder / "plain.md"), 0644u);
  EXPECT_EQ(mode_of(folder / "private.md"), 0600u);
  // 0777 under umask 022 gives 0755. The requested mode is masked, not applied as it stands.
  EXPECT_EQ(mode_of(folder / "masked.md"), 0755u);
  EXPECT_EQ(testing::read_file(folder / "private.md"), "b");
  expect_only({"notes.md", "plain.md", "private.md", "masked.md"});
}

TEST_F(AtomicWriteTest, WritingThroughALinkReplacesItsTarget) {
  folder.make_folder("real");
  std::string target = folder.make_file("real/target.md", "old");
  // Relative link targets resolve against the link's own folder, so hop2 leads to hop1 and then to
  // real/target.md.
  ASSERT_EQ(::symlink("real/target.md", (folder / "hop1.md").c_str()), 0);
  ASSERT_EQ(::symlink("hop1.md", (folder / "hop2.md").c_str()), 0);
  ASSERT_TRUE(atomic_write(folder / "hop2.md", bytes_of("through the links")));
  EXPECT_EQ(testing::read_file(target), "through the links");
  // The links themselves stay links. Only the final target is replaced, and real must hold no
  // temporary file.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "hop1.md"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "hop2.md"));
  expect_only({"target.md"}, "real");

  // A dangling link creates the file it points at.
  ASSERT_EQ(::symlink("real/later.md", (folder / "later.md").c_str()), 0);
  ASSERT_TRUE(atomic_write(folder / "later.md", bytes_of("created")));
  EXPECT_EQ(testing::read_file(folder / "real/later.md"), "created");
}

// Each path must fail with an error containing its cause, and the folder listing afterwards must
// show that nothing was created or removed.
TEST_F(AtomicWriteTest, RefusedWritesLeaveEverythingAsItWas) {
  folder.make_folder("folder.md");
  folder.make_file("folder.md/inside", "inside");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
  int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // snprintf cuts the path to fit sun_path, so a very long temporary folder path would bind a
  // shortened name.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder / "socket").c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::symlink("folder.md", (folder / "to-folder").c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {folder / "folder.md", "it is a folder"},
      {folder / "to-folder", "it is a folder"},
      {folder / "folder.md/", "it is a folder"},
      {folder / "pipe", "it is a named pipe (FIFO), not a regular file"},
      {folder / "socket", "it is a socket, not a regular file"},
      {"/dev/null", "it is a device, not a regular file"},
      {folder / "missing/x.md", "cannot open its folder: No such file or directory"},
      {"", "the path is empty"},
  };
  // The cause is matched as a substring, because the full error may carry more text around it.
  for (const auto& [path, cause] : cases) {
    auto written = atomic_write(path, bytes_of("new"));
    ASSERT_FALSE(written) << path;
    EXPECT_NE(written.error().find(cause), std::string::npos) << written.error();
  }
  // create_new refuses an existing file and create = false refuses a missing one, each with an
  // exact message.
  auto not_new = atomic_write(file, bytes_of("new"), {.create_new = true});
  ASSERT_FALSE(not_new);
  EXPECT_EQ(not_new.error(), "the file exists already");
  auto not_created = atomic_write(folder / "absent.md", bytes_of("new"), {.create = false});
  ASSERT_FALSE(not_created);
  EXPECT_EQ(not_created.error(), "No such file or directory");

  EXPECT_EQ(testing::read_file(file), "old content");
  EXPECT_EQ(testing::read_file(folder / "folder.md/inside"), "inside");
  ::close(listening);
  expect_only({"notes.md", "folder.md", "pipe", "socket", "to-folder"});
  expect_only({"inside"}, "folder.md");
}

TEST_F(AtomicWriteTest, TheNormalSaveReplacesTheFileAsAWhole) {
  // A new file takes the old one's place: a reader that opened the old one keeps it whole.
  const auto before = stat_of(file);
  // The stream is opened before the save, so it keeps reading the old inode after the rename.
  std::ifstream reader(file, std::ios::binary);
  ASSERT_TRUE(atomic_write(file, bytes_of("new content")));
  // A different inode proves the save replaced the file instead of rewriting it in place.
  EXPECT_NE(stat_of(file).st_ino, before.st_ino);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old content");
  EXPECT_EQ(testing::read_file(file), "new content");
}

// Where a new file in the old one's place would change what the user has, the file is written
// in place: same file, same links, same owner.
TEST_F(AtomicWriteTest, WritesInPlaceWhereAReplaceWouldChangeWhatTheUserHas) {
  if (::geteuid() != 0) GTEST_SKIP() << "owners and other users need root to set up";
  // arrange sets up one situation. as_nobody makes the child save as 65534. owner and group are
  // what the file must have afterwards.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool as_nobody;  // the saving user
    uid_t owner;
    gid_t group;
  };
  const std::string other_name = folder / "other-name.md";
  const Case cases[] = {
      {"a folder the saving user may not write",
       [&] {
         // A 0555 folder stops the saving user from creating a temporary file, while the 0666 file
         // can still be written in place.
         ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
         ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
       },
       true, 0, 0},
      {"a file with a second hard link", [&] { ASSERT_EQ(::link(file.c_str(), other_name.c_str()), 0); }, false, 0, 0},
      {"a file of another user, saved by root", [&] { ASSERT_EQ(::chown(file.c_str(), nobody, nobody), 0); }, false,
       nobody, nobody},
      {"a file of another user, saved by a user",
       [&] {
         // The open folder lets 65534 create a temporary file, but a replacement would then belong
         // to 65534 instead of root.
         ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
         ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
       },
       true, 0, 0},
      {"a group the saving user is no member of",
       [&] {
         // After setgroups(0) the child is in no group but its own, so a new file could not keep
         // group 0.
         ASSERT_EQ(::chown(file.c_str(), nobody, 0), 0);
         ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
       },
       true, nobody, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from one link, a 0755 folder, and a root-owned 0644 file. The old
    // content is longer than the new, so an in-place write must also truncate.
    std::filesystem::remove(other_name);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "old content, somewhat longer than the new";
    c.arrange();
    const auto before = stat_of(file);

    EXPECT_EQ(in_child(
                  [&] {
                    // The child prints the error to stderr so a failing case shows why, and
                    // returns 0 only on success.
                    auto written = atomic_write(file, bytes_of("new content"));
                    if (!written) std::fprintf(stderr, "%s\n", written.error().c_str());
                    return written ? 0 : 1;
                  },
                  c.as_nobody),
              0);
    const auto after = stat_of(file);
    EXPECT_EQ(testing::read_file(file), "new content");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (before.st_nlink > 1) {
      EXPECT_EQ(testing::read_file(other_name), "new content");
    }
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    auto names = folder.names_in();
    // The folder should hold notes.md, plus other-name.md when it is linked, so the entry count
    // equals the link count.
    EXPECT_EQ(names.size(), before.st_nlink) << "a temporary file was left behind";
  }
}

TEST_F(AtomicWriteTest, AWriteProtectedFileIsRefusedAndKeepsTheOldContent) {
  // In a folder anyone may write, a new file in its place would get round the protection.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  // The child returns 0 only if the save is refused. Replacing the 0444 file would succeed because
  // the folder allows creating files, so the refusal must come from the file's own bits.
  EXPECT_EQ(in_child([&] { return atomic_write(file, bytes_of("new content")) ? 1 : 0; }, true), 0);
  EXPECT_EQ(testing::read_file(file), "old content");
  expect_only({"notes.md"});
}

TEST_F(AtomicWriteTest, AFileThatCannotBeCreatedIsRefused) {
  ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
  EXPECT_EQ(in_child(
                [&] {
                  auto written = atomic_write(folder / "new.md", bytes_of("new"));
                  // The exact message is expected, so the folder check must fail at create time
                  // with EACCES.
                  return !written && written.error() == "cannot create a file in its folder: Permission denied" ? 0 : 1;
                },
                true),
            0);
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  expect_only({"notes.md"});
}

TEST_F(AtomicWriteTest, TemporaryFilesThatEarlierSavesLeftBehindAreRemoved) {
  // Names to be removed follow a strict pattern: a dot, the file name, a dot, sixteen lowercase
  // hex digits, and ".tmp".
  const std::string stale[] = {".notes.md.0123456789abcdef.tmp", ".notes.md.ffffffffffffffff.tmp"};
  for (const auto& name : stale) folder.make_file(name, "half a save");
  // Not ours, or not left behind: a live save holds its file locked.
  const std::string live = folder.make_file(".notes.md.00000000000000aa.tmp", "a save under way");
  // Each kept name breaks the pattern in one way: four digits, uppercase hex, another file's name,
  // no leading dot, or a trailing "~".
  const std::vector<std::string> kept = {".notes.md.0123.tmp", ".notes.md.0123456789ABCDEF.tmp",
                                         ".other.md.0123456789abcdef.tmp", "notes.md.0123456789abcdef.tmp",
                                         ".notes.md.0123456789abcdef.tmp~"};
  for (const auto& name : kept) folder.make_file(name, "someone else's");
  // A folder and a symlink that match the pattern must also survive, and the symlink's target must
  // not be touched.
  folder.make_folder(".notes.md.1111111111111111.tmp");
  folder.make_file("elsewhere.md", "not to be touched");
  ASSERT_EQ(::symlink("elsewhere.md", (folder / ".notes.md.2222222222222222.tmp").c_str()), 0);
  // The exclusive flock is held across the save, so a locked temporary file counts as a save still
  // under way.
  int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(atomic_write(file, bytes_of("new content")));
  ::close(held);
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {"notes.md", ".notes.md.00000000000000aa.tmp", ".notes.md.1111111111111111.tmp",
                                   "elsewhere.md", ".notes.md.2222222222222222.tmp"});
  expect_only(expected);
  EXPECT_EQ(testing::read_file(folder / "elsewhere.md"), "not to be touched");
  EXPECT_EQ(testing::read_file(file), "new content");
}

TEST_F(AtomicWriteTest, TheCheckSeesTheFolderAsItReallyIsAndCanRefuse) {
  folder.make_folder("real");
  ASSERT_EQ(::symlink("real", (folder / "alias").c_str()), 0);
  std::vector<std::string> asked;
  // Records every path the check is asked about and refuses them all.
  auto refuse = [&](const std::string& real_path) {
    asked.push_back(real_path);
    return false;
  };
  auto refused = atomic_write(folder / "alias/x.md", bytes_of("new"), {}, refuse);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "it leads outside the places that may be written");
  // The check receives the resolved path with alias replaced by real, and is asked exactly once.
  EXPECT_EQ(asked, std::vector<std::string>{folder / "real/x.md"});
  expect_only({}, "real");

  // Only the exact resolved target is allowed, so the check must see that path and no other.
  auto allow = [&](const std::string& real_path) { return real_path == folder / "real/x.md"; };
  ASSERT_TRUE(atomic_write(folder / "alias/x.md", bytes_of("new"), {}, allow));
  EXPECT_EQ(testing::read_file(folder / "real/x.md"), "new");
}

TEST_F(AtomicWriteTest, AWriteThatFailsHalfwayKeepsTheOldContentAndNoTemporaryFile) {
  // The file-size limit makes the write itself fail after some bytes have gone out.
  Bytes big(256 * 1024, 'n');
  EXPECT_EQ(in_child(
                [&] {
                  ::signal(SIGXFSZ, SIG_IGN);
                  // The limit is set in the child, so the test process itself is not limited. No
                  // privilege drop is needed here.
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
  // chmod comes after chown, since a chown by root may clear the setuid bit. The save must keep
  // both owner 65534 and 04755.
  ASSERT_EQ(::chmod(file.c_str(), 04755), 0);
  ASSERT_TRUE(atomic_write(file, bytes_of("new")));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 04755u);
}

TEST_F(AtomicWriteTest, AppendAndCreateNew) {
  // append adds to an existing file and creates a missing one. create_new succeeds on a name that
  // does not exist yet.
  ASSERT_TRUE(atomic_write(file, bytes_of(" and more"), {.append = true}));
  EXPECT_EQ(testing::read_file(file), "old content and more");
  ASSERT_TRUE(atomic_write(folder / "fresh.md", bytes_of("1"), {.append = true}));
  ASSERT_TRUE(atomic_write(folder / "brand-new.md", bytes_of("2"), {.create_new = true}));
  EXPECT_EQ(testing::read_file(folder / "fresh.md"), "1");
  EXPECT_EQ(testing::read_file(folder / "brand-new.md"), "2");
  expect_only({"notes.md", "fresh.md", "brand-new.md"});
}

TEST_F(AtomicWriteTest, LongNamesStillGetATemporaryFile) {
  // The 253-character name plus a dot, sixteen hex digits and ".tmp" would pass the usual 255-byte
  // name limit, so the temporary name must be shortened.
  std::string name(250, 'n');
  name += ".md";
  ASSERT_TRUE(atomic_write(folder / name, bytes_of("long")));
  EXPECT_EQ(testing::read_file(folder / name), "long");
  expect_only({"notes.md", name});
}

}  // namespace
}  // namespace kol
