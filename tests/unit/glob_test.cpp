/*
 * Tests the glob compiler. A table of pattern and text pairs checks that matching covers the whole
 * text, is case-sensitive, and handles "*", "?" and bracket classes; two more tests check that a
 * compiled pattern keeps its source text and that malformed patterns report a byte offset and a
 * cause.
 */
#include <gtest/gtest.h>

#include "context/permissions/glob_pattern.h"

namespace kol {
namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

class GlobMatch : public testing::TestWithParam<GlobCase> {};

// "*" crosses "/", "?" matches one whole UTF-8 character (the two bytes of ä), both "!" and "^"
// negate a class, and "]" first in a class, "-" last and "*" inside brackets are literal.
TEST_P(GlobMatch, MatchesTheWholeTextCaseSensitively) {
  const GlobCase& c = GetParam();
  auto pattern = compile_glob(c.pattern);
  ASSERT_TRUE(pattern) << pattern.error();
  EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobMatch,
    testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false}, GlobCase{"main", "MAIN", false},
                    GlobCase{"main", "main2", false}, GlobCase{"main", "xmain", false}, GlobCase{"main", "mai", false},
                    GlobCase{"main", "", false}, GlobCase{"", "", true}, GlobCase{"", "a", false},
                    GlobCase{"*", "", true}, GlobCase{"*", "any/thing", true}, GlobCase{"main-*", "main-", true},
                    GlobCase{"main-*", "main-2", true}, GlobCase{"main-*", "main", false},
                    GlobCase{"*a*b", "xaxxab", true}, GlobCase{"*a*b", "xaxxabc", false}, GlobCase{"a**b", "ab", true},
                    GlobCase{"*ab*ab", "abababab", true}, GlobCase{"w?n", "win", true}, GlobCase{"w?n", "wn", false},
                    GlobCase{"w?n", "w\xC3\xA4n", true}, GlobCase{"[mw]ain", "wain", true},
                    GlobCase{"[mw]ain", "main", true}, GlobCase{"[mw]ain", "Main", false},
                    GlobCase{"[!m]ain", "main", false}, GlobCase{"[^m]ain", "rain", true},
                    GlobCase{"w[0-9]", "w7", true}, GlobCase{"w[0-9]", "wa", false}, GlobCase{"[]x]", "]", true},
                    GlobCase{"[a-]", "-", true}, GlobCase{"[*]", "*", true}, GlobCase{"[*]", "a", false},
                    GlobCase{"[\xC3\xA4]", "\xC3\xA4", true}, GlobCase{"https://*", "https://example.org/a?b", true},
                    GlobCase{"https://*", "http://example.org", false}));

TEST(GlobCompile, KeepsItsSourceText) {
  auto pattern = compile_glob("main");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->text(), "main");
}

// The reported offset is that of the opening bracket; "[]" is unclosed because a "]" right after
// "[" is taken as a member.
TEST(GlobCompile, ReportsTheFaultAndItsPosition) {
  struct Bad {
    const char* pattern;
    const char* message;
  };
  for (Bad bad : {Bad{"ma[in", "invalid glob pattern at byte 2: unclosed character class"},
                  Bad{"[]", "invalid glob pattern at byte 0: unclosed character class"},
                  Bad{"w[z-a]", "invalid glob pattern at byte 2: character range is out of order"}}) {
    auto pattern = compile_glob(bad.pattern);
    ASSERT_FALSE(pattern) << bad.pattern;
    EXPECT_EQ(pattern.error(), bad.message);
  }
}

}  // namespace
}  // namespace kol
