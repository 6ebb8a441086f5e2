/*
 * Checks the text helpers: valid_utf8 and is_valid_utf8, the lenient and strict percent decoders,
 * and a comparison that folds only ASCII letter case.
 */
#include "framework/text_encoding.h"

#include <gtest/gtest.h>

namespace kol {
namespace {

TEST(ValidUtf8, ReplacesEachOffendingByteAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"café.md", "café.md"},
      {"caf\xe9.md", "caf\uFFFD.md"},
      {"\xff\xfe", "\uFFFD\uFFFD"},
      {std::string("a\0b", 3), "a\uFFFDb"},  // GLib counts a NUL as invalid too
      {"", ""},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(valid_utf8(bytes), text) << bytes;
    // is_valid_utf8 must hold exactly when valid_utf8 left the bytes unchanged.
    EXPECT_EQ(is_valid_utf8(bytes), bytes == text) << bytes;
  }
}

TEST(PercentDecodeBytes, KeepsEncodedNulsThatTheStrictFormRefuses) {
  EXPECT_EQ(percent_decode_bytes("a%00b").value(), std::string("a\0b", 3));
  EXPECT_FALSE(percent_decode("a%00b"));
  EXPECT_EQ(percent_decode_bytes("%E2%82%AC%7C").value(), "€|");
  // A lone %, a single digit and non-hex digits all fail, and the input is named on failure.
  for (const char* bad : {"%", "%2", "%zz", "a%g1"}) EXPECT_FALSE(percent_decode_bytes(bad)) << bad;
}

TEST(AsciiIequal, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(ascii_iequal("Content-Type", "content-type"));
  EXPECT_TRUE(ascii_iequal("", ""));
  EXPECT_FALSE(ascii_iequal("Content-Type", "Content-Typ"));
  // Two-byte UTF-8 letters are not folded, and _ and - stay distinct.
  EXPECT_FALSE(ascii_iequal("Ä", "ä"));
  EXPECT_FALSE(ascii_iequal("a_b", "a-b"));
}

}  // namespace
}  // namespace kol
