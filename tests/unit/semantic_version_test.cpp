/*
 * Tests parse_semantic_version and compare_precedence on version texts: every field parsed, the
 * reason each malformed text is refused, the full precedence order, and build metadata being
 * skipped by precedence but not by equality. Tests build versions through parsed, which reports a
 * parse failure as a test failure and still returns a value so the comparison loops run on.
 */
#include "context/config/semantic_version.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kol {

// Readable failure output; static so no other test's printer clashes with it.
[[maybe_unused]] static void PrintTo(const SemanticVersion& v, std::ostream* os) {
  *os << v.major << '.' << v.minor << '.' << v.patch;
  // Pre-release and build parts are printed only when present, so a plain version reads as
  // major.minor.patch.
  if (!v.pre_release.empty()) *os << '-' << v.pre_release;
  if (!v.build_metadata.empty()) *os << '+' << v.build_metadata;
}

namespace {

// On failure the error is recorded and a default SemanticVersion is returned, so one bad text
// fails its expectation without stopping the caller's loop.
SemanticVersion parsed(std::string_view text) {
  auto version = parse_semantic_version(text);
  EXPECT_TRUE(version.ok()) << text << ": " << (version.ok() ? "" : version.error());
  return version.ok() ? version.value() : SemanticVersion{};
}

TEST(SemanticVersion, ParsesEveryPart) {
  struct Case {
    std::string text;
    SemanticVersion expected;
  };
  // The largest case, 18446744073709551615, is the top of an unsigned 64-bit integer, used for
  // both major and patch.
  const std::vector<Case> cases = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"1.2.3", {1, 2, 3, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"18446744073709551615.0.18446744073709551615", {18446744073709551615u, 0, 18446744073709551615u, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x.7.z.92", {1, 0, 0, "x.7.z.92", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      // A leading zero is only forbidden in purely numeric identifiers.
      {"1.0.0-0a.00b", {1, 0, 0, "0a.00b", ""}},
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0+001.0", {1, 0, 0, "", "001.0"}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, "", "21AF26D3----117B344092BD"}},
      // The first '-' starts the pre-release, the first '+' the build metadata.
      {"1.0.0-rc-1+build-2", {1, 0, 0, "rc-1", "build-2"}},
      // Numeric pre-release identifiers may exceed 64 bits; they are compared by digits.
      {"1.0.0-99999999999999999999", {1, 0, 0, "99999999999999999999", ""}},
  };
  for (const auto& c : cases) {
    // The case text is streamed in so a mismatch names the input.
    EXPECT_EQ(parsed(c.text), c.expected) << c.text;
  }
}

TEST(SemanticVersion, RejectsMalformedText) {
  struct Case {
    std::string text;
    std::string reason;  // part of the error text
  };
  // Each reason is a fragment that must occur in the error; for example "18446744073709551616.0.0"
  // is one past the 64-bit maximum and must report that it does not fit.
  const std::vector<Case> cases = {
      {"", "empty"},
      {"1", "major.minor.patch"},
      {"1.2", "major.minor.patch"},
      {"1.2.3.4", "major.minor.patch"},
      {"1..3", "minor version is empty"},
      {"01.0.0", "major version \"01\" has a leading zero"},
      {"1.02.0", "minor version \"02\" has a leading zero"},
      {"1.0.00", "patch version \"00\" has a leading zero"},
      {"v1.0.0", "major version \"v1\" is not a number"},
      {" 1.0.0", "is not a number"},
      {"1.0.0 ", "is not a number"},
      {"1.a.0", "minor version \"a\" is not a number"},
      {"18446744073709551616.0.0", "does not fit in 64 bits"},
      {"1.0.99999999999999999999", "does not fit in 64 bits"},
      {"1.0.0-", "pre-release is empty"},
      {"1.0.0-alpha..1", "empty identifier"},
      {"1.0.0-alpha.", "empty identifier"},
      {"1.0.0-01", "pre-release identifier \"01\" has a leading zero"},
      {"1.0.0-alpha.007", "has a leading zero"},
      {"1.0.0-alpha_beta", "\"_\""},
      {"1.0.0-äb", "only 0-9, A-Z, a-z and - are allowed"},
      {"1.0.0+", "build metadata is empty"},
      {"1.0.0+a..b", "empty identifier"},
      {"1.0.0+build+again", "\"+\""},
      {"1.0.0-+build", "pre-release is empty"},
      {"-1.0.0", "major.minor.patch"},
  };
  for (const auto& c : cases) {
    const auto result = parse_semantic_version(c.text);
    ASSERT_FALSE(result.ok()) << c.text;
    // Besides the reason, every error must quote the whole input after "invalid semantic version".
    EXPECT_NE(result.error().find("invalid semantic version \"" + c.text + "\""), std::string::npos) << result.error();
    EXPECT_NE(result.error().find(c.reason), std::string::npos) << c.text << ": " << result.error();
  }
}

// The chain puts numeric, oversized numeric and alphanumeric pre-releases below 1.0.0, then
// releases where 10.0.0 must beat 2.0.0 numerically.
TEST(SemanticVersion, PrecedenceChainFromLowestToHighest) {
  const std::vector<std::string> chain = {
      "0.9.9",
      "1.0.0-0",
      "1.0.0-2",
      "1.0.0-10",
      "1.0.0-99999999999999999999",
      // The chain from the SemVer document.
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0",
      "1.0.1",
      "1.1.0",
      "2.0.0",
      "10.0.0",
  };
  // Every pair, both ways round, so the order is also antisymmetric and transitive.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    for (std::size_t j = 0; j < chain.size(); ++j) {
      // Index order is the expected order: comparing index 2 with index 5 must give less, and a
      // version with itself must give equal.
      const auto expected = i <=> j;
      EXPECT_EQ(compare_precedence(parsed(chain[i]), parsed(chain[j])), expected) << chain[i] << " vs " << chain[j];
    }
  }
}

TEST(SemanticVersion, IdentifierComparisons) {
  struct Case {
    std::string lower;
    std::string higher;
  };
  const std::vector<Case> cases = {
      {"1.0.0-1", "1.0.0-a"},               // numeric below alphanumeric
      {"1.0.0-999", "1.0.0-1a"},            // "1a" is alphanumeric, not the number 1
      {"1.0.0-alpha", "1.0.0-alpha.0"},     // more fields win when the rest is equal
      {"1.0.0-B", "1.0.0-a"},               // ASCII order: upper case first
      {"1.0.0-a", "1.0.0-a-"},              // a prefix sorts first
      {"1.0.0-alpha.9", "1.0.0-alpha.10"},  // numerically, not by text
  };
  // Each pair is checked in both directions, so a comparison that answered less both ways would
  // fail.
  for (const auto& c : cases) {
    EXPECT_EQ(compare_precedence(parsed(c.lower), parsed(c.higher)), std::strong_ordering::less)
        << c.lower << " < " << c.higher;
    EXPECT_EQ(compare_precedence(parsed(c.higher), parsed(c.lower)), std::strong_ordering::greater)
        << c.higher << " > " << c.lower;
  }
}

// Two build suffixes on the same pre-release compare equal to each other and to the bare version.
TEST(SemanticVersion, BuildMetadataDoesNotTakePartInPrecedence) {
  const SemanticVersion plain = parsed("1.0.0-rc.1");
  const SemanticVersion with_build = parsed("1.0.0-rc.1+exp.sha.5114f85");
  const SemanticVersion other_build = parsed("1.0.0-rc.1+20130313144700");
  EXPECT_EQ(compare_precedence(plain, with_build), std::strong_ordering::equal);
  EXPECT_EQ(compare_precedence(with_build, other_build), std::strong_ordering::equal);
  // Equality, unlike precedence, sees the metadata.
  EXPECT_NE(with_build, other_build);
}

}  // namespace
}  // namespace kol
