// The file-system service with a seam between the scope check of a path and its open: there a
// test swaps a folder of the checked path for a symbolic link that leads out of the scope, or
// the file for a FIFO. What is opened must be what was checked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "framework/services/fs.h"
#include "tests/unit/percent_encode.h"
#include "tests/unit/temporary_folder.h"

namespace kol {

namespace {
std::function<void(const std::string&)> between_check_and_open;
}

void seams::after_scope_check(const std::string& resolved) {
  if (between_check_and_open) between_check_and_open(resolved);
}

namespace {

using testing::percent_encode;

// inside/sub/a.md is in the scope; outside/a.md, with the same name, is not.
class SwapBetweenCheckAndOpen : public ::testing::Test {
 protected:
  SwapBetweenCheckAndOpen() {
    folder.make_file("inside/sub/a.md", "# inside");
    folder.make_file("outside/a.md", "secret");
    EXPECT_TRUE(scope.allow_directory(folder / "inside", true));
  }
  ~SwapBetweenCheckAndOpen() override { between_check_and_open = nullptr; }

  // Once, right after the check: inside/sub moves away and a link to outside takes its place.
  void swap_folder_for_link_once() {
    between_check_and_open = [this](const std::string&) {
      between_check_and_open = nullptr;
      std::filesystem::rename(folder / "inside/sub", folder / "inside/sub-moved");
      std::filesystem::create_directory_symlink(folder / "outside", folder / "inside/sub");
    };
  }

  std::string run(const std::string& command, const std::string& path, Bytes body = {}) {
    InvokeMessage message;
    message.command = command;
    if (command == "write_text_file") {
      message.payload = std::move(body);
      message.headers.add("path", percent_encode(path));
    } else {
      message.payload = Json{{"path", path}};
    }
    auto reply = run_file_system_command(scope, message);
    if (!reply) return "(not handled)";
    if (reply->is_error) return reply->error_text();
    if (auto* bytes = std::get_if<Bytes>(&reply->value)) return std::string(bytes->begin(), bytes->end());
    return std::get<Json>(reply->value).dump();
  }

  testing::TemporaryFolder folder;
  FileScope scope;
};

TEST_F(SwapBetweenCheckAndOpen, AReadDoesNotFollowTheSwappedLinkOut) {
  const std::string path = folder / "inside/sub/a.md";
  swap_folder_for_link_once();
  EXPECT_EQ(run("read_text_file", path), "forbidden path: " + path);
  // The next command is answered, and the link now counts as leading out by name as well.
  EXPECT_EQ(run("read_text_file", folder / "inside/sub-moved/a.md"), "# inside");
  EXPECT_EQ(run("read_text_file", path), "forbidden path: " + path);
}

TEST_F(SwapBetweenCheckAndOpen, AListingDoesNotFollowTheSwappedLinkOut) {
  const std::string path = folder / "inside/sub";
  swap_folder_for_link_once();
  EXPECT_EQ(run("read_dir", path), "forbidden path: " + path);
}

TEST_F(SwapBetweenCheckAndOpen, AWriteDoesNotFollowTheSwappedLinkOut) {
  const std::string path = folder / "inside/sub/a.md";
  swap_folder_for_link_once();
  EXPECT_EQ(run("write_text_file", path, {'x'}), "forbidden path: " + path);
  EXPECT_EQ(testing::read_file(folder / "outside/a.md"), "secret");
  EXPECT_EQ(folder.names_in("outside"), std::vector<std::string>{"a.md"});
}

TEST_F(SwapBetweenCheckAndOpen, AFileSwappedForAFifoIsRefusedAtOnce) {
  const std::string path = folder / "inside/sub/a.md";
  between_check_and_open = [&](const std::string&) {
    between_check_and_open = nullptr;
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
  };
  // Opening a FIFO for reading would wait for a writer for ever.
  EXPECT_EQ(run("read_text_file", path),
            "cannot read file " + path + ": it is a named pipe (FIFO), not a regular file");
}

TEST_F(SwapBetweenCheckAndOpen, ALinkThatStaysInsideStillWorks) {
  const std::string path = folder / "inside/sub/a.md";
  between_check_and_open = [&](const std::string&) {
    between_check_and_open = nullptr;
    std::filesystem::rename(folder / "inside/sub", folder / "inside/sub-moved");
    std::filesystem::create_directory_symlink("sub-moved", folder / "inside/sub");
  };
  EXPECT_EQ(run("read_text_file", path), "# inside");
  EXPECT_EQ(run("write_text_file", path, {'n', 'e', 'w'}), "null");
  EXPECT_EQ(testing::read_file(folder / "inside/sub-moved/a.md"), "new");
}

}  // namespace
}  // namespace kol
