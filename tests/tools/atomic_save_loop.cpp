// Saves TARGET over and over with the program's own saving code, switching between the two
// test contents, until it is killed. Writes one line "saving" to standard output before each
// save, so a watcher knows a save is under way.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/atomic_write.h"
#include "tests/tools/save_contents.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: atomic_save_loop TARGET\n");
    return 2;
  }
  const std::string target = argv[1];
  const auto contents = {kol::testing::save_content(0), kol::testing::save_content(1)};
  const auto& first = *contents.begin();
  const auto& second = *(contents.begin() + 1);

  std::ifstream in(target, std::ios::binary);
  std::vector<std::uint8_t> current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool write_second = current == first;
  for (;;) {
    if (::write(STDOUT_FILENO, "saving\n", 7) != 7) return 3;
    auto saved = kol::atomic_write(target, write_second ? second : first);
    if (!saved) {
      std::fprintf(stderr, "saving %s failed: %s\n", target.c_str(), saved.error().c_str());
      return 1;
    }
    write_second = !write_second;
  }
}
