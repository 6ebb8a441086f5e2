/*
 * Checks the URL glob, in which only * is special and the whole text must match, and the scope
 * check built on it: url_allowed admits a URL only when an allow pattern matches and no deny
 * pattern does. The opener's four default patterns show that only their exact lower-case schemes
 * pass, and url_pattern_from_scope shows where a pattern comes from in a scope object.
 */
#include "framework/services/url_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kol {
namespace {

struct GlobCase {
  std::string pattern;
  std::string text;
  bool matches;
};

TEST(UrlGlob, MatchesTheWholeTextWithStarsAcrossSlashes) {
  const std::vector<GlobCase> cases = {
      {"https://*", "https://example.org/a/b?c=d#e", true},
      {"https://*", "https://", true},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"*.md", "folder/sub/notes.md", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "acb", false},
      {"a*c", "abcbd", false},  // must end where the text ends
      {"https://x", "https://x/", false},
      {"http://*", " http://x", false},
      {"http://*", "xhttp://x", false},
      {"https://*", "HTTPS://x", false},
      {"HTTPS://*", "https://x", false},
      {"tel:*", "tel:+49 30 1234", true},
      // Only "*" is special.
      {"a?c", "abc", false},
      {"a?c", "a?c", true},
      {"[ab]", "a", false},
      {"[ab]", "[ab]", true},
      // A run of stars behaves like one; heavy backtracking still finds the answer.
      {"a**b", "a/b", true},
      {"*a*a*a*a*a*a*b", std::string(200, 'a'), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(url_glob_matches(c.pattern, c.text), c.matches) << c.pattern << " against " << c.text;
}

TEST(UrlGlob, ComparesBytesSoNonAsciiMatchesOnlyItself) {
  EXPECT_TRUE(url_glob_matches("https://ä*", "https://ä/ö"));
  EXPECT_FALSE(url_glob_matches("https://ä*", "https://Ä/ö"));
}

// The four patterns shared by the scope tests below.
std::vector<UrlPattern> opener_default_urls() {
  return {UrlPattern("mailto:*"), UrlPattern("tel:*"), UrlPattern("http://*"), UrlPattern("https://*")};
}

TEST(UrlScope, TheFourDefaultPatternsAdmitExactlyTheirSchemes) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://example.org/", true},
      {"http://localhost:8080/a?b", true},
      {"mailto:someone@example.org", true},
      {"tel:+491234", true},
      {"ftp://x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTP://x", false},
      {"Mailto:a@b", false},
      {"https:/x", false},
      {"http:x", false},
      {"app://localhost/index.html", false},
      {"", false},
  };
  const auto allow = opener_default_urls();
  // No deny patterns here; "https:/x" and "http:x" fail because the patterns require the literal
  // "//" after the colon.
  for (const auto& [url, admitted] : cases) EXPECT_EQ(url_allowed(allow, {}, url), admitted) << url;
}

TEST(UrlScope, DenyWinsAndNothingIsAllowedWithoutAnAllowPattern) {
  const auto allow = opener_default_urls();
  const std::vector<UrlPattern> deny = {UrlPattern("https://evil.example/*")};
  EXPECT_FALSE(url_allowed(allow, deny, "https://evil.example/x"));
  EXPECT_TRUE(url_allowed(allow, deny, "https://good.example/x"));
  // An empty allow list admits nothing even with no deny pattern.
  EXPECT_FALSE(url_allowed({}, {}, "https://good.example/x"));
}

// A pattern is taken only from a text "url" member; a "path" member or a number yields none.
TEST(UrlScope, ReadsThePatternFromTheScopeValuesUrlMember) {
  ScopeObject url_object;
  insert_scope_field(url_object, "url", Json("https://*"));
  auto pattern = url_pattern_from_scope(url_object);
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->text(), "https://*");

  ScopeObject path_object;
  insert_scope_field(path_object, "path", Json("$HOME/**"));
  EXPECT_FALSE(url_pattern_from_scope(path_object));

  ScopeObject number_object;
  insert_scope_field(number_object, "url", Json(3));
  EXPECT_FALSE(url_pattern_from_scope(number_object));
}

}  // namespace
}  // namespace kol
