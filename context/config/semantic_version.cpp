/*
 * Parses text into a SemanticVersion and orders two versions by precedence. Parsing splits off
 * build metadata at the first '+', then a pre-release at the first '-' of what remains, and reads
 * exactly three dot-separated numbers from the rest. Every failure becomes an error whose message
 * starts with the quoted input. Comparison takes major, minor and patch as numbers, then compares
 * pre-release identifiers one at a time. Numeric identifiers are compared by length and then by
 * text, so they never need to fit in 64 bits.
 */
#include "context/config/semantic_version.h"

#include <limits>
#include <optional>

namespace kol {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'; }

bool is_numeric(std::string_view identifier) {
  for (char c : identifier) {
    if (!is_digit(c)) return false;
  }
  return true;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One of major, minor, patch: digits only, no leading zero, within 64 bits.
std::optional<std::string> parse_number(std::string_view part, std::string_view what, std::uint64_t& out) {
  if (part.empty()) return std::string(what) + " version is empty";
  if (!is_numeric(part)) return std::string(what) + " version " + quoted(part) + " is not a number";
  // "0" passes but "01" is rejected: a lone zero is the only number allowed to start with 0.
  if (part.size() > 1 && part[0] == '0') {
    return std::string(what) + " version " + quoted(part) + " has a leading zero";
  }
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : part) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // The check comes before multiplying, so value * 10 + digit can never wrap. For
    // "18446744073709551616" the last step has value 1844674407370955161 against (max - 6) / 10 =
    // 1844674407370955160 and fails, while "...615" just fits.
    if (value > (max - digit) / 10) {
      return std::string(what) + " version " + quoted(part) + " does not fit in 64 bits";
    }
    value = value * 10 + digit;
  }
  out = value;
  return std::nullopt;
}

// Dot-separated identifiers of a pre-release or build metadata part.
std::optional<std::string> check_identifiers(std::string_view part, std::string_view what,
                                             bool numeric_without_leading_zero) {
  if (part.empty()) return std::string(what) + " is empty";
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = part.find('.', start);
    const std::string_view identifier =
        part.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // A leading, trailing or doubled dot, as in "rc..1" or "rc.", leaves an empty identifier.
    if (identifier.empty()) return std::string(what) + " " + quoted(part) + " has an empty identifier";
    for (char c : identifier) {
      if (!is_identifier_char(c)) {
        return std::string(what) + " identifier " + quoted(identifier) + " contains " +
               quoted(std::string_view(&c, 1)) + "; only 0-9, A-Z, a-z and - are allowed";
      }
    }
    // Only pre-release asks for this check. There "01" is rejected, while "0a" passes because it
    // is not all digits; build metadata accepts "01".
    if (numeric_without_leading_zero && identifier.size() > 1 && identifier[0] == '0' && is_numeric(identifier)) {
      return std::string(what) + " identifier " + quoted(identifier) + " has a leading zero";
    }
    if (dot == std::string_view::npos) return std::nullopt;
    start = dot + 1;
  }
}

// Numeric identifiers have no leading zeros, so a longer one is the larger; this also
// orders identifiers too long for 64 bits.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // "9" ranks below "10" on length alone, before any byte is compared.
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) return compare_numeric(a, b);
  // A numeric identifier ranks below any alphanumeric one, so "1" < "alpha".
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  // ASCII order of the bytes.
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
  // A version without pre-release ranks above one with it.
  if (a.empty() || b.empty()) return a.empty() <=> b.empty();
  std::size_t a_start = 0;
  std::size_t b_start = 0;
  while (true) {
    const std::size_t a_dot = a.find('.', a_start);
    const std::size_t b_dot = b.find('.', b_start);
    // Passing npos as the length takes the rest of the string as the last identifier.
    const auto a_id = a.substr(a_start, a_dot == std::string_view::npos ? a_dot : a_dot - a_start);
    const auto b_id = b.substr(b_start, b_dot == std::string_view::npos ? b_dot : b_dot - b_start);
    if (const auto order = compare_identifier(a_id, b_id); order != 0) return order;
    // Example: "alpha" against "alpha.1" finds the first identifiers equal, and only b has more,
    // so a ranks lower.
    const bool a_more = a_dot != std::string_view::npos;
    const bool b_more = b_dot != std::string_view::npos;
    // The larger set of fields wins when all before are equal.
    if (!a_more || !b_more) return a_more <=> b_more;
    a_start = a_dot + 1;
    b_start = b_dot + 1;
  }
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  const auto fail = [&](const std::string& reason) {
    return make_error("invalid semantic version " + quoted(text) + ": " + reason);
  };
  if (text.empty()) return fail("the text is empty");

  SemanticVersion version;
  std::string_view rest = text;

  // Build metadata follows the first '+'; a pre-release follows the first '-' before it.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    // Example: "1.0.0+build-5" gives build metadata "build-5" and no pre-release, because the '-'
    // lies after the '+'.
    const std::string_view build = rest.substr(plus + 1);
    if (auto problem = check_identifiers(build, "build metadata", false)) return fail(*problem);
    version.build_metadata = std::string(build);
    rest = rest.substr(0, plus);
  }
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    const std::string_view pre = rest.substr(dash + 1);
    // Any later '-' stays in the pre-release: "1.0.0-x-y" gives "x-y", which the identifier check
    // accepts.
    if (auto problem = check_identifiers(pre, "pre-release", true)) return fail(*problem);
    version.pre_release = std::string(pre);
    rest = rest.substr(0, dash);
  }

  const std::size_t first_dot = rest.find('.');
  const std::size_t second_dot = first_dot == std::string_view::npos ? first_dot : rest.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos || rest.find('.', second_dot + 1) != std::string_view::npos) {
    return fail("expected three numbers major.minor.patch");
  }
  if (auto problem = parse_number(rest.substr(0, first_dot), "major", version.major)) return fail(*problem);
  if (auto problem = parse_number(rest.substr(first_dot + 1, second_dot - first_dot - 1), "minor", version.minor)) {
    return fail(*problem);
  }
  if (auto problem = parse_number(rest.substr(second_dot + 1), "patch", version.patch)) return fail(*problem);
  return version;
}

// Build metadata is ignored, so "1.0.0+a" and "1.0.0+b" compare equal here although operator==
// tells them apart.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order = a.major <=> b.major; order != 0) return order;
  if (const auto order = a.minor <=> b.minor; order != 0) return order;
  if (const auto order = a.patch <=> b.patch; order != 0) return order;
  return compare_pre_release(a.pre_release, b.pre_release);
}

}  // namespace kol
