#pragma once
// The base directories the file-system service's scope permissions and directory sets name.
#include <span>
#include <string_view>

namespace kol {

// In byte order, which is also the order of their entries and sets.
inline constexpr std::string_view fs_directory_words[] = {
    "app",     "appcache", "appconfig", "appdata",  "applocaldata", "applog",   "audio", "cache",     "config",
    "data",    "desktop",  "document",  "download", "exe",          "font",     "home",  "localdata", "log",
    "picture", "public",   "resource",  "runtime",  "temp",         "template", "video",
};

}  // namespace kol
