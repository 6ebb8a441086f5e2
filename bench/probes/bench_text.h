#pragma once
// The text of the large-read benchmark: one 64-byte ASCII line repeated and cut to size.
// bench/lib/corpus.mjs writes the same bytes to the file the editor reads.
#include <cstddef>
#include <string>

inline std::string bench_text(std::size_t size) {
  static const std::string line = "kolvane bench text: the quick brown fox jumps over the lazy dog\n";
  std::string text;
  text.reserve(size + line.size());
  while (text.size() < size) text += line;
  text.resize(size);
  return text;
}
