/*
 * Serves a bridge HTTP response to WebKit from memory: the body becomes an input stream of known
 * length, the status and reason carry over, and every header is copied into a fresh header map.
 */
#include "framework/gtk/scheme_response.h"

namespace kol::gtk {

void finish_with_response(WebKitURISchemeRequest* request, BridgeHttpResponse response) {
  // The body moves to the heap so the GBytes can point at it without a copy; the free function
  // deletes it once the last reference to the bytes goes.
  auto* body = new Bytes(std::move(response.body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<Bytes*>(data); }, body);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) scheme_response =
      webkit_uri_scheme_response_new(stream, gssize(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(scheme_response, guint(response.status), response.reason.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& header : response.headers.all()) {
    soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
    if (g_ascii_strcasecmp(header.name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(scheme_response, header.value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(scheme_response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, scheme_response);
}

}  // namespace kol::gtk
