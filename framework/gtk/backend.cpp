/*
 * Runs the program on GTK. It initialises GTK, builds the host, the platform and the Application,
 * and runs the application's setup. It then creates a web context whose data and cache folders are
 * named after the configured identifier, and registers the app and bridge schemes, plus automation
 * when started with "--automation". Creating the main window and setting up assets wait for the
 * first idle callback, so they happen inside the running loop. An exception a callback stored in
 * host.fatal is rethrown once gtk_main returns.
 */
#include "framework/application_builder.h"

#include <glib/gstdio.h>

#include <algorithm>

#include "context/application_context.h"
#include "framework/command_line.h"
#include "framework/gtk/gtk_host.h"
#include "framework/gtk/gtk_platform.h"

namespace kol {

namespace {

// WebDriver starts us with "--automation"; nothing else changes the start.
bool started_for_automation() {
  std::vector<std::string> arguments = collect_arguments(process_arguments());
  // The first argument is the program itself and is skipped. The guard keeps begin() + 1 from
  // passing the end of an empty list.
  return std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), "--automation") != arguments.end();
}

std::string profile_folder(const char* base, const std::string& identifier) {
  g_autofree gchar* path = g_build_filename(base, identifier.c_str(), nullptr);
  std::string result = path;
  // Missing folders are created with mode 0700, so only the user can read them.
  g_mkdir_with_parents(result.c_str(), 0700);
  return result;
}

gtk::RefPtr<WebKitWebContext> make_web_context(const ApplicationConfig& config) {
  std::string data = profile_folder(g_get_user_data_dir(), config.identifier);
  std::string cache = profile_folder(g_get_user_cache_dir(), config.identifier);
  g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  // adopt takes over the new context's reference without adding one.
  return gtk::RefPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager));
}

gboolean on_first_event(gpointer data) {
  auto& host = *static_cast<gtk::GtkHost*>(data);
  try {
    gtk::ensure_main_window(host);
    host.app->context().assets.set_up_assets();
  } catch (...) {
    host.fatal = std::current_exception();
    gtk_main_quit();
  }
  // G_SOURCE_REMOVE makes this callback run only once.
  return G_SOURCE_REMOVE;
}

}  // namespace

// The GTK backend is this platform's run loop: it builds the application on the main thread.
Result<void> run_application(ApplicationBuilder builder, ApplicationContext context) {
  g_set_prgname("kolvane");
  if (!gtk_init_check(nullptr, nullptr))
    return make_error("cannot open a display: GTK could not be initialised (is DISPLAY set?)");

  // These live until the process ends, like the application they serve.
  auto* host = new gtk::GtkHost;
  auto* platform = new gtk::GtkPlatform(*host);
  host->automation = started_for_automation();
  host->app = new Application(std::move(builder), std::move(context), *platform);
  host->app->run_setup();

  host->web_context = make_web_context(host->app->context().config);
  gtk::register_app_scheme(*host, host->web_context.get());
  gtk::register_bridge_scheme(*host, host->web_context.get());
  if (host->automation) gtk::enable_automation(*host, host->web_context.get());

  g_idle_add(on_first_event, host);
  gtk_main();
  // This rethrows what a callback stored, which gets it past the C loop to the caller.
  if (host->fatal) std::rethrow_exception(host->fatal);
  return {};
}

}  // namespace kol
