#pragma once
// The GTK side of the running application: the web context, the window "main" and its web
// view. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <memory>
#include <vector>

#include "framework/application.h"
#include "framework/gtk/gobject_ptr.h"

namespace kol::gtk {

struct GtkHost {
  Application* app = nullptr;
  bool automation = false;
  GObjectPtr<WebKitWebContext> web_context;
  GtkWidget* main_window = nullptr;    // owned by GTK until destroyed
  WebKitWebView* main_view = nullptr;  // a child of main_window
  // Replies that arrive after the view is gone are dropped: they hold a weak copy of this.
  std::shared_ptr<bool> view_alive;
  // Channel messages that must never be answered (a wrong invoke key): their reply handles,
  // kept until the view goes.
  static constexpr std::size_t max_parked = 64;
  std::vector<std::shared_ptr<WebKitScriptMessageReply>> parked;
  std::exception_ptr fatal;
  int open_windows = 0;
};

// Creates the window "main" and its web view once; later calls return the same view.
WebKitWebView* ensure_main_window(GtkHost& host);

void register_app_scheme(GtkHost& host, WebKitWebContext* context);
void register_bridge_scheme(GtkHost& host, WebKitWebContext* context);
void register_message_channel(GtkHost& host, WebKitUserContentManager* manager);
void enable_automation(GtkHost& host, WebKitWebContext* context);
void connect_drag_and_drop(GtkHost& host, WebKitWebView* view);
// Keeps WebKit's default where a GPU is present; composites nothing where there is none.
void apply_hardware_acceleration_policy(WebKitSettings* settings);

}  // namespace kol::gtk
