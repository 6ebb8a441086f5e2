// Closing the window while documents hold unsaved changes asks once: save them all and quit,
// quit without saving, or stay.
#include <string>

#include "framework/gtk/gtk_host.h"
#include "framework/gtk/native_dialogs.h"

namespace kol::gtk {

namespace {

enum Answer : std::size_t { save_all, discard, stay };

std::string question(int changed) {
  if (changed == 1) return "Änderungen an 1 Dokument speichern?";
  return "Änderungen an " + std::to_string(changed) + " Dokumenten speichern?";
}

void close_now(GtkHost& host) {
  host.close_confirmed = true;
  if (host.main_window) gtk_widget_destroy(host.main_window);
}

void ask(GtkHost& host, int changed) {
  MessageDialogOptions options;
  options.message = question(changed);
  options.title = unsaved_changes_title;
  options.kind = MessageKind::warning;
  options.buttons = {"_Speichern", "_Verwerfen", "_Abbrechen"};
  show_message_dialog_async(GTK_WINDOW(host.main_window), options, [&host](std::optional<std::size_t> chosen) {
    if (chosen == save_all) {
      // A save that fails keeps the window: the page has said why.
      save_changed_documents(host, [&host](bool saved) {
        if (saved)
          close_now(host);
        else
          host.close_pending = false;
      });
    } else if (chosen == discard) {
      close_now(host);
    } else {
      host.close_pending = false;
    }
  });
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  if (host.close_confirmed) return FALSE;
  if (host.close_pending) return TRUE;
  host.close_pending = true;
  // A page that is gone or does not answer has nothing the host could save.
  ask_changed_documents(host, [&host](std::optional<int> changed) {
    if (changed && *changed > 0 && host.main_window)
      ask(host, *changed);
    else
      close_now(host);
  });
  return TRUE;
}

}  // namespace

void connect_close_question(GtkHost& host, GtkWidget* window) {
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &host);
}

}  // namespace kol::gtk
