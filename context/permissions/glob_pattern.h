#pragma once
// Glob patterns for window and web view labels: matched against the whole text,
// case-sensitively. "*" matches any run of characters, "?" one character, "[...]" one
// character of a set ("[!...]" or "[^...]" negates, "a-z" is a range, a "]" right after the
// opening bracket is a member). Every other character stands for itself.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kol {

class GlobPattern {
 public:
  const std::string& text() const { return text_; }
  bool matches(std::string_view candidate) const;

  bool operator==(const GlobPattern& other) const { return text_ == other.text_; }

 private:
  friend Result<GlobPattern> compile_glob(std::string_view text);

  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind { literal, any_one, any_run, one_of } kind;
    std::string literal;        // literal: the bytes to match
    std::vector<Range> ranges;  // one_of: the set
    bool negated = false;
  };

  std::string text_;
  std::vector<Token> tokens_;
};

// A pattern error reads "invalid glob pattern at byte N: ..." with the position of the fault.
Result<GlobPattern> compile_glob(std::string_view text);

}  // namespace kol
