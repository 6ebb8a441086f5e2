// WebDriver sessions (WebKitWebDriver) drive the window "main"'s own web view.
#include "framework/gtk/gtk_host.h"

namespace kol::gtk {

namespace {

// An exception cannot cross the C signal boundary, so it is stored in host.fatal and the main loop
// is stopped, which makes run_application rethrow it. nullptr tells the session that no view was
// made.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  try {
    return ensure_main_window(host);
  } catch (...) {
    host.fatal = std::current_exception();
    gtk_main_quit();
    return nullptr;
  }
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  // WebDriver clients match this name against the capability's browserName.
  webkit_application_info_set_name(info, "kolvane");
  const auto& version = host.app->context().program_info.version;
  webkit_application_info_set_version(info, guint64(version.major), guint64(version.minor), guint64(version.patch));
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), &host);
}

}  // namespace

void enable_automation(GtkHost& host, WebKitWebContext* context) {
  // Sessions can start only after automation is allowed on this context. Each session gets its own
  // create-web-view handler when it starts.
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &host);
}

}  // namespace kol::gtk
