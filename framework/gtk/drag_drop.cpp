// Files dragged onto the window from another program are the host's: their paths reach the
// services' drop hooks, and the web view never sees the drag, so it can neither navigate to the
// file nor type its address into the document. Drags that start in the page itself (text moved
// inside the editor) stay the web view's.
#include "framework/gtk/gtk_host.h"

namespace kol::gtk {

namespace {

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

bool is_file_drag_from_elsewhere(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list()) return true;
  return false;
}

bool take(GtkHost& host, GdkDragContext* context) {
  if (host.host_drag.get() == context) return true;
  if (!is_file_drag_from_elsewhere(context)) return false;
  host.host_drag = RefPtr<GdkDragContext>::retain(context);
  return true;
}

void release(GtkHost& host) { host.host_drag = {}; }

void run_drop_hooks(GtkHost& host, GtkSelectionData* selection) {
  g_auto(GStrv) uris = gtk_selection_data_get_uris(selection);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** uri = uris; *uri; ++uri) {
    g_autofree gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path) paths.emplace_back(path);
  }
  if (paths.empty()) return;
  for (const auto& service : host.app->plugins()) {
    if (!service.hooks.on_drop) continue;
    try {
      service.hooks.on_drop(*host.app, paths);
    } catch (const std::exception& e) {
      g_warning("a drop hook failed: %s", e.what());
    }
  }
}

// Our handlers run before the web view's class handlers; returning TRUE, or stopping the
// emission, keeps a taken drag from them.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  if (!take(host, context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  if (host.host_drag.get() != context) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  if (!take(host, context)) return FALSE;
  gtk_drag_get_data(widget, context, uri_list(), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                           guint time, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  if (host.host_drag.get() != context) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  run_drop_hooks(host, selection);
  gtk_drag_finish(context, TRUE, FALSE, time);
  release(host);
}

}  // namespace

void connect_drag_and_drop(GtkHost& host, WebKitWebView* view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &host);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), &host);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &host);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), &host);
}

}  // namespace kol::gtk
