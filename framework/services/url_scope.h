#pragma once
// The opener's URL scope: which URLs a page may hand to the system's default handler.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/permissions/scope_object.h"

namespace kol {

// True when the glob pattern matches the whole text. "*" stands for any run of characters,
// "/" included; every other character matches only itself, letters in their own case.
bool url_glob_matches(std::string_view pattern, std::string_view text);

// One URL pattern of the scope, as the opener's scope values give it ({"url": "https://*"}).
class UrlPattern {
 public:
  explicit UrlPattern(std::string pattern) : pattern_(std::move(pattern)) {}

  const std::string& text() const { return pattern_; }
  bool matches(std::string_view url) const { return url_glob_matches(pattern_, url); }

 private:
  std::string pattern_;
};

// The pattern of a scope value; absent when it has no text member "url".
std::optional<UrlPattern> url_pattern_from_scope(const ScopeObject& object);

// A URL is allowed when some allow pattern matches it and no deny pattern does.
bool url_allowed(const std::vector<UrlPattern>& allow, const std::vector<UrlPattern>& deny, std::string_view url);

}  // namespace kol
