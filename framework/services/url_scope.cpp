#include "framework/services/url_scope.h"

#include <algorithm>

namespace kol {

bool url_glob_matches(std::string_view pattern, std::string_view text) {
  // Greedy matching with one backtrack point: the last "*" seen. A later "*" makes every
  // earlier choice final, so this never needs more than one saved position.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<UrlPattern> url_pattern_from_scope(const ScopeObject& object) {
  const std::string* url = scope_text(object, "url");
  if (!url) return std::nullopt;
  return UrlPattern(*url);
}

bool url_allowed(const std::vector<UrlPattern>& allow, const std::vector<UrlPattern>& deny, std::string_view url) {
  auto matches = [url](const UrlPattern& pattern) { return pattern.matches(url); };
  return std::none_of(deny.begin(), deny.end(), matches) && std::any_of(allow.begin(), allow.end(), matches);
}

}  // namespace kol
