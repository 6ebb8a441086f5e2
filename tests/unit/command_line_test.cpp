#include "framework/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "framework/text_encoding.h"

#include <filesystem>

namespace kol {
namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  const char* line;
  Args expected;
};

TEST(SplitWindowsCommandLine, FollowsTheWindowsRules) {
  const SplitCase cases[] = {
      {"", {}},
      {"kolvane.exe", {"kolvane.exe"}},
      {"kolvane.exe a b", {"kolvane.exe", "a", "b"}},
      {"kolvane.exe \t a\t\tb  ", {"kolvane.exe", "a", "b"}},
      // The program path: quotes group, backslashes are never escapes.
      {R"("C:\Program Files\kolvane.exe" notes.md)", {R"(C:\Program Files\kolvane.exe)", "notes.md"}},
      {R"(C:\a\"b c\"d.exe x)", {R"(C:\a\b c\d.exe)", "x"}},
      {R"(C:\a\\"b" x)", {R"(C:\a\\b)", "x"}},
      // Quoted parts: dropped quotes, blanks kept, parts joined to their neighbours.
      {R"(p "C:\Users\Jo Doe\notes.md")", {"p", R"(C:\Users\Jo Doe\notes.md)"}},
      {R"(p a"b c"d)", {"p", "ab cd"}},
      {R"(p "unterminated arg)", {"p", "unterminated arg"}},
      // Two quotes inside a quoted part give one quote.
      {R"(p "a ""quoted"" word")", {"p", R"(a "quoted" word)"}},
      {R"(p """")", {"p", R"(")"}},
      // Backslashes before a quote: 2n give n and the quote steers; 2n+1 give n and a quote.
      {R"(p a\\"b c")", {"p", R"(a\b c)"}},
      {R"(p a\\\\"b c")", {"p", R"(a\\b c)"}},
      {R"(p a\"b)", {"p", R"(a"b)"}},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {R"(p "a\\" b)", {"p", R"(a\)", "b"}},
      {R"(p "a\" b")", {"p", R"(a" b)"}},
      // Backslashes elsewhere stay as they are, also at the end.
      {R"(p a\\b\c)", {"p", R"(a\\b\c)"}},
      {R"(p C:\dir\ x\\)", {"p", R"(C:\dir\)", R"(x\\)"}},
      // A pair of quotes with nothing between them is an empty argument.
      {R"(p "" x)", {"p", "", "x"}},
      {R"(p "")", {"p", ""}},
      {R"(p a""b)", {"p", "ab"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_windows_command_line(std::string_view(c.line)), c.expected) << "line: " << c.line;
  }
}

TEST(SplitWindowsCommandLine, WideFormSplitsAlike) {
  std::vector<std::u16string> expected = {u"C:\\Programme\\kolvane.exe", u"Übersicht \"neu\".md", u""};
  EXPECT_EQ(split_windows_command_line(
                std::u16string_view(u"\"C:\\Programme\\kolvane.exe\" \"Übersicht \\\"neu\\\".md\" \"\"")),
            expected);
}

TEST(Utf16ToUtf8, ReplacesUnpairedSurrogates) {
  EXPECT_EQ(utf16_to_utf8(u"Grüße \U0001F600"), "Grüße \U0001F600");
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\uFFFDb");
  EXPECT_EQ(utf16_to_utf8(std::u16string{char16_t(0xDC00), char16_t(0xD83D)}), "\uFFFD\uFFFD");
}

TEST(CollectArguments, SplitsTheRecordAtNulBytes) {
  using namespace std::string_literals;
  EXPECT_EQ(collect_arguments("kolvane\0notes.md\0"s), (Args{"kolvane", "notes.md"}));
  EXPECT_EQ(collect_arguments("kolvane\0\0x\0"s), (Args{"kolvane", "", "x"}));
  EXPECT_EQ(collect_arguments(""s), Args{});
  // Without the final NUL the last argument still counts.
  EXPECT_EQ(collect_arguments("kolvane\0a b"s), (Args{"kolvane", "a b"}));
}

TEST(CollectArguments, ReplacesEachInvalidByteWithReplacementCharacter) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xc3\xa9.md", "café.md"},           // valid UTF-8 stays
      {"caf\xe9.md", "caf\uFFFD.md"},          // Latin-1 byte
      {"a\xc3", "a\uFFFD"},                    // cut sequence at the end
      {"\xff\xfe", "\uFFFD\uFFFD"},            // one per byte
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xc0\xaf", "\uFFFD\uFFFD"},            // overlong "/"
  };
  for (const auto& [raw, expected] : cases) {
    auto arguments = collect_arguments("kolvane\0"s + raw + "\0"s);
    ASSERT_EQ(arguments.size(), 2u);
    EXPECT_EQ(arguments[1], expected) << "raw bytes of size " << raw.size();
  }
}

TEST(SplitArguments, KeepsTheBytesAsTheyAre) {
  using namespace std::string_literals;
  EXPECT_EQ(split_arguments("kolvane\0caf\xe9.md\0\0"s), (Args{"kolvane", "caf\xe9.md", ""}));
  EXPECT_FALSE(is_valid_utf8("caf\xe9.md"));
  EXPECT_TRUE(is_valid_utf8("café.md"));
}

TEST(ProcessArguments, ReadsThisProcessesOwnRecord) {
  auto arguments = collect_arguments(process_arguments());
  ASSERT_FALSE(arguments.empty());
  auto executable = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_TRUE(arguments[0].ends_with(executable)) << arguments[0];
}

}  // namespace
}  // namespace kol
