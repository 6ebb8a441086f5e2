#pragma once
// The native file and message dialogs and the system's default handlers, on GTK.
// Main thread only. Each dialog is modal for its parent and answers once through `done`,
// also when it goes away without an answer (cancel, Escape, the parent destroyed).
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "framework/platform.h"

namespace kol {

// Absent: cancelled.
void show_open_dialog_async(GtkWindow* parent, const OpenDialogOptions& options,
                            std::function<void(std::optional<std::vector<std::string>>)> done);
void show_save_dialog_async(GtkWindow* parent, const SaveDialogOptions& options,
                            std::function<void(std::optional<std::string>)> done);
// Answers the index of the button chosen (the OK button is 0), absent when closed without one.
void show_message_dialog_async(GtkWindow* parent, const MessageDialogOptions& options,
                               std::function<void(std::optional<std::size_t>)> done);

Result<void> open_url_with_default_handler(const std::string& url);
// Shows the item selected in its folder (org.freedesktop.FileManager1), or else opens the
// folder that holds it.
Result<void> reveal_in_file_manager(const std::string& path);

// The window titles when the page gives none; tests find the dialogs by them.
inline constexpr const char* open_folder_title = "Ordner öffnen";
inline constexpr const char* open_file_title = "Datei öffnen";
inline constexpr const char* save_file_title = "Speichern unter";
inline constexpr const char* unsaved_changes_title = "Ungespeicherte Änderungen";

}  // namespace kol
