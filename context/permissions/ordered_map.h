#pragma once
// The map every part of the permission model uses: text keys, kept and iterated in the
// unsigned byte order of the keys, matched as whole texts.
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace kol {

// std::less<> compares std::string through std::string::compare, that is through
// char_traits<char>::compare, whose lt is defined as the < of unsigned char: the order is the
// unsigned byte order, a key that begins another sorts first, whatever the signedness of char.
// The transparent comparator lets a string_view look a key up without a copy.
template <class V>
using OrderedMap = std::map<std::string, V, std::less<>>;

// Inserts the value under the key. A key already present keeps its stored text and its place;
// its value is replaced and the earlier one is given back.
template <class V>
std::optional<V> insert_or_replace(OrderedMap<V>& map, std::string key, V value) {
  auto place = map.lower_bound(key);
  if (place != map.end() && place->first == key) {
    std::optional<V> replaced(std::move(place->second));
    place->second = std::move(value);
    return replaced;
  }
  map.emplace_hint(place, std::move(key), std::move(value));
  return std::nullopt;
}

}  // namespace kol
