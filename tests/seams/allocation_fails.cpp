// Asks for more memory than any machine has, through the program's allocation path.
#include <cstddef>
#include <cstdio>
#include <vector>

int main() {
  std::vector<char> huge;
  huge.reserve(std::size_t(1) << 60);
  std::puts("the allocation unexpectedly succeeded");
  return 0;
}
