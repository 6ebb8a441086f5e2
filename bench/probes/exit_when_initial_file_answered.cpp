// Linked into a bench build of the editor with --wrap. When the host finishes the bridge
// request of get_initial_file, the page has mounted App and been answered, so the start is
// over: the process ends at once, which lets hyperfine time the whole start from exec. On the
// way it writes the moments of the start's phases to stderr ("phase NAME NANOSECONDS", on
// CLOCK_MONOTONIC), the same phases bare_webview reports.
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>

extern "C" {
gboolean __real_gtk_init_check(int* argc, char*** argv);
WebKitWebContext* __real_webkit_web_context_new_with_website_data_manager(WebKitWebsiteDataManager* manager);
void __real_webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri);
const gchar* __real_webkit_uri_scheme_request_get_http_method(WebKitURISchemeRequest* request);
void __real_webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                           WebKitURISchemeResponse* response);
}

namespace {

void phase(const char* name) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "phase %s %lld\n", name, now.tv_sec * 1000000000LL + now.tv_nsec);
  std::fflush(stderr);
}

bool is(WebKitURISchemeRequest* request, const char* scheme, const char* path) {
  return g_strcmp0(webkit_uri_scheme_request_get_scheme(request), scheme) == 0 &&
         g_strcmp0(webkit_uri_scheme_request_get_path(request), path) == 0;
}

bool is_asset(WebKitURISchemeRequest* request, const char* suffix) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  return g_strcmp0(webkit_uri_scheme_request_get_scheme(request), "app") == 0 && path &&
         g_str_has_prefix(path, "/assets/") && g_str_has_suffix(path, suffix);
}

}  // namespace

extern "C" gboolean __wrap_gtk_init_check(int* argc, char*** argv) {
  const gboolean ok = __real_gtk_init_check(argc, argv);
  phase("gtk");
  return ok;
}

extern "C" WebKitWebContext* __wrap_webkit_web_context_new_with_website_data_manager(
    WebKitWebsiteDataManager* manager) {
  WebKitWebContext* context = __real_webkit_web_context_new_with_website_data_manager(manager);
  phase("context");
  return context;
}

extern "C" void __wrap_webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  phase("load");
  __real_webkit_web_view_load_uri(view, uri);
}

// The host reads the method first of every bridge request: the moment get_initial_file arrives.
extern "C" const gchar* __wrap_webkit_uri_scheme_request_get_http_method(WebKitURISchemeRequest* request) {
  if (is(request, "bridge", "/get_initial_file")) phase("asked");
  return __real_webkit_uri_scheme_request_get_http_method(request);
}

extern "C" void __wrap_webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                                      WebKitURISchemeResponse* response) {
  const bool index = is(request, "app", "/");
  const bool bundle = is_asset(request, ".js");
  const bool style = is_asset(request, ".css");
  const bool initial_file = is(request, "bridge", "/get_initial_file");
  __real_webkit_uri_scheme_request_finish_with_response(request, response);
  if (index) phase("index");
  if (bundle) phase("bundle");
  if (style) phase("style");
  if (!initial_file) return;
  phase("ready");
  _exit(0);
}
