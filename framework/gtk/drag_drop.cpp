// Files and folders dropped on the window reach the services' drop hooks.
#include "framework/gtk/gtk_host.h"

namespace kol::gtk {

namespace {

void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint,
                           gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** uri = uris; *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  if (paths.empty()) return;
  for (const auto& plugin : host.app->plugins()) {
    if (!plugin.hooks.on_drop) continue;
    try {
      plugin.hooks.on_drop(*host.app, paths);
    } catch (const std::exception& e) {
      g_warning("a drop hook failed: %s", e.what());
    }
  }
}

}  // namespace

void connect_drag_and_drop(GtkHost& host, WebKitWebView* view) {
  // Runs before the web view's own handler, which still delivers the drop to the page.
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &host);
}

}  // namespace kol::gtk
