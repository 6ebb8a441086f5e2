// The platform's floor for the editor: one GTK window with one web view that serves the built
// page (index document, style sheet, script bundle, images) from a private scheme, and nothing
// else of ours. It reports on stderr when the page's scripts have run.
//
//   bare_webview DIST_FOLDER [--exit-when-ready]
//
// "ready" is DOMContentLoaded: module scripts run before it, so the bundle has been evaluated
// and App has mounted by then (its get_initial_file fails at once, for want of a bridge).
// On the way it reports the phases of its start as "phase NAME NANOSECONDS" (CLOCK_MONOTONIC),
// the same that the editor's start-up probe reports.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Set once in main from argv[1]; request paths begin with "/" and are appended to it, so "dist"
// with "/index.html" reads "dist/index.html".
std::string dist_folder;
bool exit_when_ready = false;

// Injected at document start in the top frame, so the listener exists before DOMContentLoaded
// fires; it posts to the "bareReady" handler that main registers, which reaches on_ready.
const char* ready_script =
    "document.addEventListener('DOMContentLoaded', () =>"
    " window.webkit.messageHandlers.bareReady.postMessage(0));";

// Prints nanoseconds from the monotonic clock's own origin, e.g. 12 s and 5 ns give 12000000005;
// the flush keeps the line even when on_ready ends the process with _exit, which skips stdio
// flushing.
void phase(const char* name) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "phase %s %lld\n", name, now.tv_sec * 1000000000LL + now.tv_nsec);
  std::fflush(stderr);
}

// Matched by exact, case-sensitive suffix; any other file, such as a ".png", is served as
// application/octet-stream.
const char* content_type_of(const std::string& path) {
  auto ends_with = [&](const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
  };
  if (ends_with(".html")) return "text/html";
  if (ends_with(".js")) return "text/javascript";
  if (ends_with(".css")) return "text/css";
  if (ends_with(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

// An empty path or "/" serves "/index.html"; a path containing ".." or a file that cannot be read
// is finished with a not-found error.
void on_app_request(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  gchar* contents = nullptr;
  gsize size = 0;
  std::string file = dist_folder + path;
  if (path.find("..") != std::string::npos || !g_file_get_contents(file.c_str(), &contents, &size, nullptr)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // g_bytes_new_take takes ownership of contents, so it is not freed here; the local references
  // are dropped only after the request has been finished with the response.
  GBytes* bytes = g_bytes_new_take(contents, size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gssize(size));
  const char* type = content_type_of(path);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  // Phases go by the path the page asked for, not the rewritten one, so "index" is reported only
  // for "/", and each is reported after its response is finished.
  const char* asked = webkit_uri_scheme_request_get_path(request);
  if (g_strcmp0(asked, "/") == 0) phase("index");
  if (g_str_has_prefix(asked, "/assets/") && g_str_has_suffix(asked, ".js")) phase("bundle");
  if (g_str_has_prefix(asked, "/assets/") && g_str_has_suffix(asked, ".css")) phase("style");
}

// The static flag makes only the first message count; with --exit-when-ready, _exit ends the
// process with status 0 at once, skipping GTK teardown.
void on_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  phase("ready");
  if (exit_when_ready) _exit(0);
}

// Gives BASE/kolvane-bare, created with owner-only permissions when missing, so this program's
// website data stays in folders of its own.
std::string profile_folder(const char* base) {
  gchar* path = g_build_filename(base, "kolvane-bare", nullptr);
  std::string result = path;
  g_free(path);
  g_mkdir_with_parents(result.c_str(), 0700);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIST_FOLDER [--exit-when-ready]\n", argv[0]);
    return 2;
  }
  dist_folder = argv[1];
  // Only the second argument is checked for the flag; any other text there is ignored.
  exit_when_ready = argc > 2 && std::strcmp(argv[2], "--exit-when-ready") == 0;

  g_set_prgname("kolvane-bare");
  // GTK gets no arguments, so it parses none of the command line.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open a display\n");
    return 1;
  }
  phase("gtk");

  std::string data = profile_folder(g_get_user_data_dir());
  std::string cache = profile_folder(g_get_user_cache_dir());
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  phase("context");
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, nullptr, nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(ready_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, "bareReady");
  g_signal_connect(content, "script-message-received::bareReady", G_CALLBACK(on_ready), nullptr);

  // Both properties are given at construction; the view keeps its own reference to the content
  // manager, so ours is dropped below.
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "kolvane");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the window ends gtk_main, and main returns 0.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  phase("load");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
