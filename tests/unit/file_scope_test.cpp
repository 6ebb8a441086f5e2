/*
 * Tests FileScope, which keeps allowed and forbidden files, folders and patterns and answers
 * whether a path may be used. The fixture builds a tree in a temporary folder, including a sibling
 * "notes-old" whose name begins like "notes", and a secret.txt outside both. The tests show that
 * paths are resolved before they are matched: dots, doubled separators, relative paths and
 * symbolic links all count by where they lead. They also show that forbidden entries override
 * allowed ones, glob characters in admitted names are literal, repeated admissions collapse into
 * one entry, and admissions and checks may run from several threads at once.
 */
#include "framework/file_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "tests/unit/temporary_folder.h"

namespace kol {
namespace {

class FileScopeTest : public ::testing::Test {
 protected:
  FileScopeTest() {
    folder.make_folder("notes/deep/er");
    folder.make_file("notes/a.md");
    folder.make_file("notes/deep/b.md");
    folder.make_file("notes/deep/er/c.md");
    folder.make_folder("notes-old");
    folder.make_file("notes-old/x.md");
    folder.make_file("secret.txt");
  }
  // Builds the absolute path of a name inside the temporary folder.
  std::string at(const std::string& name) const { return folder / name; }

  testing::TemporaryFolder folder;
  FileScope scope;
};

TEST_F(FileScopeTest, AnAdmittedFilePassesAndNothingElse) {
  ASSERT_TRUE(scope.allow_file(at("notes/a.md")));
  EXPECT_TRUE(scope.is_allowed(at("notes/a.md")));
  for (const char* other : {"notes/deep/b.md", "notes", "notes/a.md/x", "notes/a.mdx", "secret.txt"})
    EXPECT_FALSE(scope.is_allowed(at(other))) << other;
}

TEST_F(FileScopeTest, FolderReachRecursiveOrDirectEntries) {
  // With recursive false the folder admits itself and its direct entries, including ones that do
  // not exist yet, but nothing deeper.
  ASSERT_TRUE(scope.allow_directory(at("notes"), false));
  EXPECT_TRUE(scope.is_allowed(at("notes")));
  EXPECT_TRUE(scope.is_allowed(at("notes/a.md")));
  EXPECT_TRUE(scope.is_allowed(at("notes/deep")));
  EXPECT_TRUE(scope.is_allowed(at("notes/not-yet.md")));
  EXPECT_FALSE(scope.is_allowed(at("notes/deep/b.md")));

  FileScope recursive;
  ASSERT_TRUE(recursive.allow_directory(at("notes"), true));
  EXPECT_TRUE(recursive.is_allowed(at("notes")));
  EXPECT_TRUE(recursive.is_allowed(at("notes/deep/er/c.md")));
  EXPECT_TRUE(recursive.is_allowed(at("notes/new/folder/file.md")));
  // A name that merely begins like the folder is another folder.
  EXPECT_FALSE(recursive.is_allowed(at("notes-old/x.md")));
  // Admitting notes must not admit the folder that contains it.
  EXPECT_FALSE(recursive.is_allowed(folder.path()));
}

TEST_F(FileScopeTest, DotsAndDoubledSeparatorsCannotLeaveTheScope) {
  ASSERT_TRUE(scope.allow_directory(at("notes"), true));
  // Each ".." is resolved against the real tree, also through a missing folder or a file, and
  // every climb to secret.txt or notes-old ends outside. "notes/deep/.." resolves to notes itself
  // and is allowed; "notes/.." resolves to the temporary folder and is not.
  const std::pair<std::string, bool> cases[] = {
      {at("notes/../secret.txt"), false},
      {at("notes/deep/../../secret.txt"), false},
      {at("notes/deep/er/../../../notes-old/x.md"), false},
      {at("notes/missing/../../secret.txt"), false},
      {at("notes/missing/more/../../../secret.txt"), false},
      {at("notes/a.md/../../secret.txt"), false},
      {at("notes/./deep/../a.md"), true},
      {folder.path() + "//notes///deep//b.md", true},
      {at("notes/deep/.."), true},
      {at("notes/.."), false},
  };
  for (const auto& [path, allowed] : cases) EXPECT_EQ(scope.is_allowed(path), allowed) << path;
}

TEST_F(FileScopeTest, SymbolicLinksAreJudgedByWhereTheyLead) {
  ASSERT_TRUE(scope.allow_directory(at("notes"), true));
  // The links lead outside (to secret.txt, up two levels from notes/deep, into notes-old), to a
  // file outside that does not exist, and, for inner, to notes/deep inside the scope.
  ASSERT_EQ(::symlink(at("secret.txt").c_str(), at("notes/leak.md").c_str()), 0);
  ASSERT_EQ(::symlink("../..", at("notes/deep/up").c_str()), 0);
  ASSERT_EQ(::symlink("../notes-old", at("notes/old").c_str()), 0);
  ASSERT_EQ(::symlink(at("outside-new.md").c_str(), at("notes/dangling.md").c_str()), 0);
  ASSERT_EQ(::symlink("deep", at("notes/inner").c_str()), 0);

  EXPECT_FALSE(scope.is_allowed(at("notes/leak.md")));
  EXPECT_FALSE(scope.is_allowed(at("notes/deep/up/secret.txt")));
  EXPECT_FALSE(scope.is_allowed(at("notes/old/x.md")));
  // A link to a file that does not exist yet: writing through it would create it outside.
  EXPECT_FALSE(scope.is_allowed(at("notes/dangling.md")));
  // ".." after a link climbs from the link's target, as the system does.
  EXPECT_FALSE(scope.is_allowed(at("notes/old/../secret.txt")));
  // A link that stays inside the scope is followed like a folder, and ".." after it climbs from
  // notes/deep back to notes.
  EXPECT_TRUE(scope.is_allowed(at("notes/inner/b.md")));
  EXPECT_TRUE(scope.is_allowed(at("notes/inner/../a.md")));

  // A link from outside into the scope leads inside.
  ASSERT_EQ(::symlink(at("notes").c_str(), at("shortcut").c_str()), 0);
  EXPECT_TRUE(scope.is_allowed(at("shortcut/deep/b.md")));
}

// Admitting the link stores its resolved target, so notes/deep is admitted and the rest of notes
// is not.
TEST_F(FileScopeTest, AdmittingALinkAdmitsItsTarget) {
  ASSERT_EQ(::symlink("notes/deep", at("link").c_str()), 0);
  ASSERT_TRUE(scope.allow_directory(at("link"), true));
  EXPECT_TRUE(scope.is_allowed(at("notes/deep/b.md")));
  EXPECT_FALSE(scope.is_allowed(at("notes/a.md")));
  EXPECT_EQ(scope.allowed().front().path, at("notes/deep"));
}

TEST_F(FileScopeTest, GlobCharactersInAdmittedNamesAreLiteral) {
  for (const char* name : {"notes[1]", "a*b", "q?", "{x,y}", "**"}) {
    folder.make_file(std::string(name) + "/inside.md");
    ASSERT_TRUE(scope.allow_directory(at(name), true)) << name;
  }
  // These names are what the admitted names would match as globs; none of them may be admitted.
  folder.make_file("notes1/inside.md");
  folder.make_file("aXb/inside.md");
  folder.make_file("qz/inside.md");
  folder.make_file("x/inside.md");
  EXPECT_TRUE(scope.is_allowed(at("notes[1]/inside.md")));
  EXPECT_TRUE(scope.is_allowed(at("a*b/inside.md")));
  EXPECT_TRUE(scope.is_allowed(at("**/inside.md")));
  for (const char* other : {"notes1/inside.md", "aXb/inside.md", "qz/inside.md", "x/inside.md", "secret.txt"})
    EXPECT_FALSE(scope.is_allowed(at(other))) << other;
}

// Relative paths resolve against the current folder at call time. The results are captured before
// the folder is restored, so later tests run in the original folder.
TEST_F(FileScopeTest, RelativePathsStartAtTheCurrentFolder) {
  std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(at("notes"));
  ASSERT_TRUE(scope.allow_file("deep/b.md"));
  bool relative_escape = scope.is_allowed("../secret.txt");
  bool relative_hit = scope.is_allowed("./deep//b.md");
  std::filesystem::current_path(previous);

  EXPECT_TRUE(scope.is_allowed(at("notes/deep/b.md")));
  EXPECT_TRUE(relative_hit);
  EXPECT_FALSE(relative_escape);
}

TEST_F(FileScopeTest, AdmittingTwiceKeepsOneEntry) {
  ASSERT_TRUE(scope.allow_file(at("notes/a.md")));
  // The same file spelled with "./" resolves to the existing entry and adds nothing; the trailing
  // separator on notes does the same for the folder.
  ASSERT_TRUE(scope.allow_file(at("notes/./a.md")));
  ASSERT_TRUE(scope.allow_directory(at("notes"), true));
  ASSERT_TRUE(scope.allow_directory(at("notes/"), true));
  EXPECT_EQ(scope.allowed().size(), 3u);  // the file, the folder, everything below it
}

TEST_F(FileScopeTest, ForbiddenEntriesWin) {
  ASSERT_TRUE(scope.allow_directory(at("notes"), true));
  // A recursive forbid removes notes/deep and everything below it, although the allowed notes
  // covers them.
  ASSERT_TRUE(scope.forbid_directory(at("notes/deep"), true));
  ASSERT_TRUE(scope.forbid_file(at("notes/a.md")));
  EXPECT_FALSE(scope.is_allowed(at("notes/a.md")));
  EXPECT_FALSE(scope.is_allowed(at("notes/deep")));
  EXPECT_FALSE(scope.is_allowed(at("notes/deep/er/c.md")));
  EXPECT_TRUE(scope.is_allowed(at("notes/other.md")));
}

TEST_F(FileScopeTest, PatternsWithOneOrTwoStars) {
  // A pattern without a star matches only that exact path.
  ASSERT_TRUE(scope.allow_pattern(at("notes")));
  EXPECT_TRUE(scope.is_allowed(at("notes")));
  EXPECT_FALSE(scope.is_allowed(at("notes/a.md")));

  FileScope children;
  ASSERT_TRUE(children.allow_pattern(at("notes") + "/*"));
  EXPECT_FALSE(children.is_allowed(at("notes")));
  EXPECT_TRUE(children.is_allowed(at("notes/a.md")));
  EXPECT_FALSE(children.is_allowed(at("notes/deep/b.md")));

  FileScope below;
  ASSERT_TRUE(below.allow_pattern(at("notes") + "/**"));
  ASSERT_TRUE(below.forbid_pattern(at("notes/deep") + "/**"));
  EXPECT_TRUE(below.is_allowed(at("notes/a.md")));
  EXPECT_TRUE(below.is_allowed(at("notes/deep")));
  EXPECT_FALSE(below.is_allowed(at("notes/deep/b.md")));
}

TEST_F(FileScopeTest, EmptyAndUnresolvablePaths) {
  // Admitting an empty path succeeds without adding an entry, and an empty path is never allowed.
  EXPECT_TRUE(scope.allow_file(""));
  EXPECT_TRUE(scope.allowed().empty());
  EXPECT_FALSE(scope.is_allowed(""));

  ASSERT_EQ(::symlink(at("loop").c_str(), at("loop").c_str()), 0);
  // A self-referencing link cannot be resolved, so admitting it fails with an error naming the
  // path.
  auto refused = scope.allow_file(at("loop"));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find(at("loop")), std::string::npos) << refused.error();
  // Even with the whole file system admitted, an unresolvable path stays refused while a normal
  // one passes.
  ASSERT_TRUE(scope.allow_directory("/", true));
  EXPECT_FALSE(scope.is_allowed(at("loop/x")));
  EXPECT_TRUE(scope.is_allowed(at("secret.txt")));
}

TEST_F(FileScopeTest, AdmissionsAndChecksFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        std::string name = at("notes/t" + std::to_string(t) + "-" + std::to_string(i) + ".md");
        EXPECT_TRUE(scope.allow_file(name));
        EXPECT_TRUE(scope.is_allowed(name));
        EXPECT_TRUE(scope.allow_file(at("notes/a.md")));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Four threads each admit 50 distinct files, 200 in all, plus notes/a.md, which many threads
  // admit but which is kept once: 201 entries.
  EXPECT_EQ(scope.allowed().size(), 201u);
}

}  // namespace
}  // namespace kol
