// Linked into a bench build of the editor with --wrap: when the host registers its bridge
// scheme, a bare "bench" scheme is registered beside it on the same web context. Its answers
// are the floor that a scheme round trip in this very web view can reach:
//   POST bench://localhost/constant   the request body read, then a constant small JSON answer
//   GET  bench://localhost/bytes/N    N bytes of text, built once and served from memory
// Both carry the CORS header a cross-scheme fetch from the app origin needs, as the bridge does.
// It also gives the web view the hardware-acceleration policy the editor has outside automation
// (WebDriver keeps the default for its screenshots; the benchmarks take none).
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "bench/probes/bench_text.h"
#include "framework/gtk/gtk_host.h"

extern "C" WebKitSettings* __real_webkit_web_view_get_settings(WebKitWebView* view);

extern "C" void __real_webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                                              WebKitURISchemeRequestCallback callback,
                                                              gpointer user_data, GDestroyNotify destroy);

namespace {

void drain_body(WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return;
  char chunk[64 * 1024];
  while (g_input_stream_read(body, chunk, sizeof chunk, nullptr, nullptr) > 0) {
  }
  g_object_unref(body);
}

void finish(WebKitURISchemeRequest* request, GBytes* bytes, const char* type) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gssize(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "app://localhost");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

GBytes* text_of_size(std::size_t size) {
  static std::map<std::size_t, GBytes*> made;
  auto found = made.find(size);
  if (found != made.end()) return found->second;
  std::string text = bench_text(size);
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  made.emplace(size, bytes);
  return bytes;
}

void on_bench_request(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/constant") {
    drain_body(request);
    static GBytes* constant = g_bytes_new_static("\"Hello, bench!\"", 15);
    finish(request, constant, "application/json");
    return;
  }
  if (path.rfind("/bytes/", 0) == 0) {
    finish(request, text_of_size(std::strtoull(path.c_str() + 7, nullptr, 10)), "application/octet-stream");
    return;
  }
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such bench path");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

extern "C" void __wrap_webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                                              WebKitURISchemeRequestCallback callback,
                                                              gpointer user_data, GDestroyNotify destroy) {
  __real_webkit_web_context_register_uri_scheme(context, scheme, callback, user_data, destroy);
  if (std::strcmp(scheme, "bridge") == 0)
    __real_webkit_web_context_register_uri_scheme(context, "bench", on_bench_request, nullptr, nullptr);
}

extern "C" WebKitSettings* __wrap_webkit_web_view_get_settings(WebKitWebView* view) {
  WebKitSettings* settings = __real_webkit_web_view_get_settings(view);
  kol::gtk::apply_hardware_acceleration_policy(settings);
  return settings;
}
