// WebKitGTK starts helper programs for every web view; when they are missing it aborts the
// process with SIGTRAP and no word to the user. Checked before the first view is made.
#include <unistd.h>

#include <string>

#include "base/fatal_error.h"
#include "framework/gtk/gtk_host.h"

#ifndef KOL_WEBKIT_HELPER_DIR
#error "KOL_WEBKIT_HELPER_DIR names the folder of WebKitGTK's helper programs"
#endif

namespace kol::gtk {

namespace {

void show_missing_runtime_dialog() {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                             "Could not find the WebKitGTK runtime.");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           "Make sure it is installed: the package libwebkit2gtk-4.1-0 provides it.");
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace

void require_web_runtime() {
  for (const char* helper : {"WebKitWebProcess", "WebKitNetworkProcess"}) {
    std::string path = std::string(KOL_WEBKIT_HELPER_DIR) + "/" + helper;
    if (::access(path.c_str(), X_OK) == 0) continue;
    show_missing_runtime_dialog();
    throw FatalError("could not find the WebKitGTK runtime: " + path + " cannot be run");
  }
}

}  // namespace kol::gtk
