#pragma once
// The GTK side of the running application: the web context, the window "main" and its web
// view. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/gtk/ref_ptr.h"

namespace kol::gtk {

struct GtkHost {
  Application* app = nullptr;
  bool automation = false;
  RefPtr<WebKitWebContext> web_context;
  GtkWidget* main_window = nullptr;    // owned by GTK until destroyed
  WebKitWebView* main_view = nullptr;  // a child of main_window
  // Replies that arrive after the view is gone are dropped: they hold a weak copy of this.
  std::shared_ptr<bool> view_alive;
  // Channel messages that must never be answered (a wrong invoke key): their reply handles,
  // kept until the view goes.
  static constexpr std::size_t max_parked = 64;
  std::vector<RefPtr<WebKitScriptMessageReply>> parked;
  std::exception_ptr fatal;
  int open_windows = 0;

  // The one document the main frame may show.
  std::string app_page;
  // The next load of the app page is the host's own (the start, the reload after a crash).
  bool own_load_pending = false;
  // When the host last reloaded the page after its web process died (monotonic µs; 0: never).
  gint64 recovered_at = 0;
  // The window-close question is up, or its answer is being carried out.
  bool close_pending = false;
  bool close_confirmed = false;
  // A file drag from another program, taken by the host before the web view sees it.
  RefPtr<GdkDragContext> host_drag;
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
void connect_navigation_policy(GtkHost& host, WebKitWebView* view);
void connect_crash_recovery(GtkHost& host, WebKitWebView* view);
void connect_close_question(GtkHost& host, GtkWidget* window);

// Loads the app page as the host's own load, which the navigation policy lets through.
void load_app_page(GtkHost& host);

// Shows the missing-runtime dialog and throws a FatalError when WebKitGTK's helper programs
// cannot be run: without them the web view would abort the process.
void require_web_runtime();

// What the page tells the host about its documents (ui/src/api/workspaceHooks.js). A page that
// is gone or does not answer in time answers nothing.
void ask_changed_documents(GtkHost& host, std::function<void(std::optional<int>)> done);
void save_changed_documents(GtkHost& host, std::function<void(bool saved)> done);

}  // namespace kol::gtk
