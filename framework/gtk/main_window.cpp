/*
 * Builds the single main window. It finds the configured window labelled "main", checks the web
 * runtime, fills a user content manager with the application's page scripts and message channel,
 * and creates the web view on the host's web context. It then applies the window settings and
 * wires up drag and drop, navigation policy, crash recovery and the close question before loading
 * the app page. The host keeps raw pointers to the window and view. The destroy handler clears
 * them, expires view_alive, drops parked replies, and quits GTK when the window count reaches
 * zero.
 */
#include <glib/gstdio.h>

#include <filesystem>
#include <string>

#include "base/fatal_error.h"
#include "framework/bridge_protocol.h"
#include "framework/gtk/gtk_host.h"

namespace kol::gtk {

namespace {

void add_document_start_scripts(GtkHost& host, WebKitUserContentManager* manager) {
  // The allow list for scripts limited to app documents: every URL under the app origin, as a
  // NULL-terminated array the way WebKit takes it.
  const std::string app_documents_pattern = std::string(app_origin) + "/*";
  const char* const app_documents[] = {app_documents_pattern.c_str(), nullptr};
  const std::string world(bridge_script_world);
  for (const auto& page_script : host.app->page_scripts()) {
    // A null allow list injects the script into every top-frame document, not only the app's.
    const char* const* allow = page_script.app_documents_only ? app_documents : nullptr;
    g_autoptr(WebKitUserScript) script =
        page_script.in_bridge_world
            ? webkit_user_script_new_for_world(page_script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow,
                                               nullptr)
            : webkit_user_script_new(page_script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
  }
}

void set_window_icon(GtkWindow* window, const std::optional<WindowIcon>& icon) {
  // An icon whose byte count is not width × height × 4 is ignored rather than read past its end;
  // for example, a 16×16 icon needs exactly 1024 bytes.
  if (!icon || icon->rgba.size() != std::size_t(icon->width) * icon->height * 4) return;
  // Refers to the constant pixels; GTK scales the 16-pixel image where it needs more.
  g_autoptr(GdkPixbuf) pixbuf =
      gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon->width), int(icon->height),
                               int(icon->width) * 4, nullptr, nullptr);
  gtk_window_set_icon(window, pixbuf);
}

// The page at a window's `url`: an application path opens on the app origin.
std::string start_url(const WindowSettings& window) {
  if (window.url.find("://") != std::string::npos) return window.url;
  if (window.url == "index.html" || window.url.empty()) return "app://localhost/";
  return "app://localhost/" + window.url;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  host.main_window = nullptr;
  host.main_view = nullptr;
  // Expiring view_alive makes the weak copies held by pending replies see the view as gone, so
  // those replies are dropped.
  host.view_alive.reset();
  host.parked.clear();
  // Only the destroy that brings the count to zero ends the GTK main loop.
  if (--host.open_windows == 0) gtk_main_quit();
}

// The page asked to close its view. Destroying the window runs on_window_destroyed, which clears
// the host's pointers.
void on_view_close(WebKitWebView*, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  if (host.main_window) gtk_widget_destroy(host.main_window);
}

}  // namespace

WebKitWebView* ensure_main_window(GtkHost& host) {
  // Repeat calls return the existing view without reading the configuration again.
  if (host.main_view) return host.main_view;
  const ApplicationContext& context = host.app->context();
  const WindowSettings* settings = nullptr;
  // No break: if several windows are labelled "main", the last one wins.
  for (const auto& window : context.config.windows)
    if (window.label == "main") settings = &window;
  if (!settings) throw FatalError("the configuration has no window \"main\"");
  require_web_runtime();

  // The scripts and message channel are registered on the manager before the view is constructed
  // with it, so they apply from the very first load.
  g_autoptr(WebKitUserContentManager) manager = webkit_user_content_manager_new();
  add_document_start_scripts(host, manager);
  register_message_channel(host, manager);

  // The web context, content manager and automation flag are all passed as construction
  // properties.
  GtkWidget* view_widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.web_context.get(), "user-content-manager",
                              manager, "is-controlled-by-automation", host.automation ? TRUE : FALSE, nullptr));
  if (!view_widget) throw FatalError("the web view could not be created");
  auto* view = WEBKIT_WEB_VIEW(view_widget);

  WebKitSettings* web_settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(web_settings, !settings->javascript_disabled);
  // devtools is optional; when it is unset, WebKit's own default stays.
  if (settings->devtools) webkit_settings_set_enable_developer_extras(web_settings, *settings->devtools);
  // WebDriver's screenshots never finish without compositing, so automation keeps the default.
  if (!host.automation) apply_hardware_acceleration_policy(web_settings);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) throw FatalError("the window \"main\" could not be created");
  gtk_window_set_title(GTK_WINDOW(window), settings->title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), int(settings->width), int(settings->height));
  gtk_window_set_resizable(GTK_WINDOW(window), settings->resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), settings->decorations);
  gtk_window_set_deletable(GTK_WINDOW(window), settings->closable);
  gtk_window_set_keep_above(GTK_WINDOW(window), settings->always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), settings->skip_taskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(window), settings->focusable);
  if (settings->center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // The window is moved only when both x and y are set; a lone coordinate is ignored.
  if (settings->x && settings->y) gtk_window_move(GTK_WINDOW(window), int(*settings->x), int(*settings->y));
  set_window_icon(GTK_WINDOW(window), context.default_window_icon);
  gtk_container_add(GTK_CONTAINER(window), view_widget);

  host.main_window = window;
  host.main_view = view;
  host.view_alive = std::make_shared<bool>(true);
  // Incremented here and decremented in on_window_destroyed.
  ++host.open_windows;
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &host);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), &host);
  if (settings->drag_drop_enabled) connect_drag_and_drop(host, view);
  // load_app_page loads app_page, so app_page is set before that call and before the policy
  // handlers that read it are connected.
  host.app_page = start_url(*settings);
  connect_navigation_policy(host, view);
  connect_crash_recovery(host, view);
  connect_close_question(host, window);

  if (settings->maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (settings->fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  // The load starts before the window is shown, so a window configured as invisible still loads
  // its page.
  load_app_page(host);
  if (settings->visible) gtk_widget_show_all(window);
  if (settings->focus) gtk_widget_grab_focus(view_widget);
  return view;
}

}  // namespace kol::gtk
