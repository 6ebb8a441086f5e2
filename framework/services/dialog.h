#pragma once
// The dialog service "dialog": the native open, save and message dialogs for the page.
// Chosen paths join the FileScope.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/platform.h"
#include "framework/plugin.h"

namespace kol {

// Commands: "open", "save", "message". Its page script replaces window.alert and
// window.confirm.
Plugin new_dialog_plugin();

// The extension a save dialog adds to a name typed without one: the first extension of the
// selected filter (the first filter when none is selected); absent when that filter has none
// or matches every name ("*").
std::optional<std::string> default_save_extension(const std::vector<DialogFilter>& filters,
                                                  std::optional<std::size_t> selected);

// The name with ".extension" added when its last component has none: "Unbenannt" gives
// "Unbenannt.md", "sub/notes" gives "sub/notes.md", "notes." gives "notes.md"; "notes.txt"
// and ".md" stay. Applying it twice changes nothing more.
std::string with_default_extension(std::string_view name, std::string_view extension);

}  // namespace kol
