#pragma once
// One scope value of a permission or a grant: a JSON object whose members a service reads
// ("path" for the file-system service, "url" for the opener).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "context/permissions/ordered_map.h"

namespace kol {

using Json = nlohmann::json;
using ScopeObject = OrderedMap<Json>;

// Puts a member into the object; gives back the value it replaced, if any.
inline std::optional<Json> insert_scope_field(ScopeObject& object, std::string name, Json value) {
  return insert_or_replace(object, std::move(name), std::move(value));
}

// The member's text, or null when the member is missing or not a JSON string.
inline const std::string* scope_text(const ScopeObject& object, std::string_view name) {
  auto found = object.find(name);
  if (found == object.end() || !found->second.is_string()) return nullptr;
  return &found->second.get_ref<const std::string&>();
}

}  // namespace kol
