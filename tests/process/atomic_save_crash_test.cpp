// Kills a process with SIGKILL while it saves a large file, again and again, and checks after
// each kill that the file holds one of the two complete contents and nothing else, and that
// the temporary files killed saves leave behind go with the next save.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "framework/atomic_write.h"
#include "tests/tools/save_contents.h"
#include "tests/unit/temporary_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// The size of the saving code's temporary file beside `target`, or -1 when there is none.
long long temporary_file_size(const std::string& folder, const std::string& name) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string entry_name = entry.path().filename().string();
    if (entry_name.starts_with("." + name + ".") && entry_name.ends_with(".tmp")) {
      std::error_code ignored;
      auto size = entry.file_size(ignored);
      return ignored ? -1 : static_cast<long long>(size);
    }
  }
  return -1;
}

int temporary_file_count(const std::string& folder, const std::string& name) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string entry_name = entry.path().filename().string();
    if (entry_name.starts_with("." + name + ".") && entry_name.ends_with(".tmp")) ++count;
  }
  return count;
}

// Reads the child's output until it has announced `count` saves. False when it ended first.
bool wait_for_saves(int fd, int count) {
  char c;
  while (count > 0) {
    if (::read(fd, &c, 1) != 1) return false;
    if (c == '\n') --count;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: atomic_save_crash_test PATH-OF-atomic_save_loop\n");
    return 2;
  }
  const std::string tool = argv[1];
  const auto first = kol::testing::save_content(0);
  const auto second = kol::testing::save_content(1);

  kol::testing::TemporaryFolder folder;
  const std::string name = "document.md";
  const std::string target = folder / name;
  std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(first.data()), first.size());

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  const int rounds = 30;
  int killed_mid_write = 0, broken = 0, stale = 0, seen_first = 0, seen_second = 0;

  for (int round = 0; round < rounds; ++round) {
    int output[2];
    if (::pipe(output) != 0) return 2;
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(output[1], STDOUT_FILENO);
      ::close(output[0]);
      ::close(output[1]);
      ::execl(tool.c_str(), tool.c_str(), target.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(output[1]);

    // Past the first "saving", one save of this round has finished: it has removed what the
    // kill of the round before left behind.
    bool started = wait_for_saves(output[0], 2 + int(random() % 2));
    if (started) {
      if (round % 2 == 0) {
        // Half of the rounds wait until the temporary file is partly written.
        auto give_up = Clock::now() + std::chrono::seconds(20);
        long long size = -1;
        while (Clock::now() < give_up) {
          size = temporary_file_size(folder.path(), name);
          if (size > 0 && size < static_cast<long long>(first.size())) break;
        }
      } else {
        // The others at a random moment of the save.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
      }
      long long size = temporary_file_size(folder.path(), name);
      if (size > 0 && size < static_cast<long long>(second.size())) ++killed_mid_write;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(output[0]);
    if (!started || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      std::fprintf(stderr, "round %d: the saving process ended by itself (status %d)\n", round, status);
      return 1;
    }

    std::string text = kol::testing::read_file(target);
    std::vector<std::uint8_t> content(text.begin(), text.end());
    if (content == first) {
      ++seen_first;
    } else if (content == second) {
      ++seen_second;
    } else {
      ++broken;
      std::fprintf(stderr, "round %d: the file holds %zu bytes that are neither content\n", round, content.size());
    }
    // Only the save that was killed may have left its temporary file.
    if (int left = temporary_file_count(folder.path(), name); left > 1) {
      std::fprintf(stderr, "round %d: %d temporary files beside the file, earlier ones were not removed\n", round,
                   left);
      ++stale;
    }
  }

  // The next save after the last kill leaves nothing beside the file.
  const bool last_left_one = temporary_file_count(folder.path(), name) == 1;
  if (auto saved = kol::atomic_write(target, first); !saved) {
    std::fprintf(stderr, "the save after the last kill failed: %s\n", saved.error().c_str());
    return 1;
  }
  if (temporary_file_count(folder.path(), name) != 0 || kol::testing::read_file(target).size() != first.size()) {
    std::fprintf(stderr, "the save after the last kill left a temporary file or the wrong content\n");
    return 1;
  }

  std::printf(
      "%d rounds (seed %u): %d killed while the temporary file was half written, "
      "old/new content afterwards %d/%d, broken %d, temporary files not removed %d; the last kill %s one\n",
      rounds, seed, killed_mid_write, seen_first, seen_second, broken, stale, last_left_one ? "left" : "left no");
  if (broken > 0 || stale > 0) return 1;
  if (killed_mid_write < rounds / 4) {
    std::fprintf(stderr, "too few kills landed in the middle of a save to tell anything\n");
    return 1;
  }
  return 0;
}
