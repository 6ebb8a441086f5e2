// When the web view's process dies the window would freeze on its last picture: the host says
// so and loads the app page again. A page that dies again right after that is not reloaded in
// a loop; the program ends as on any fatal error.
#include "base/fatal_error.h"
#include "framework/gtk/gtk_host.h"
#include "framework/gtk/native_dialogs.h"

namespace kol::gtk {

namespace {

constexpr gint64 crash_loop_window_us = 5 * G_USEC_PER_SEC;

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  if (!host.main_window) return;
  bool again = host.recovered_at != 0 && g_get_monotonic_time() - host.recovered_at < crash_loop_window_us;
  MessageDialogOptions options;
  options.message = "Die Ansicht ist abgestürzt und wird neu geladen.";
  options.kind = MessageKind::error;
  show_message_dialog_async(GTK_WINDOW(host.main_window), options, [&host, again](std::optional<std::size_t>) {
    if (again) {
      host.fatal = std::make_exception_ptr(FatalError("the web view's process died again right after a reload"));
      gtk_main_quit();
      return;
    }
    host.recovered_at = g_get_monotonic_time();
    load_app_page(host);
  });
}

}  // namespace

void connect_crash_recovery(GtkHost& host, WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &host);
}

}  // namespace kol::gtk
