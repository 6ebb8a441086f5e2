/*
 * Answers app: scheme requests from the application's assets. The request path goes through
 * serve_app_request, and a found file is returned with its content type. Anything else gets a
 * plain-text 404.
 */
#include "framework/app_scheme.h"
#include "framework/gtk/gtk_host.h"
#include "framework/gtk/scheme_response.h"

namespace kol::gtk {

namespace {

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // WebKit may give no path, and that case is looked up as an empty path.
  ServedFile file = serve_app_request(host.app->context().assets, path ? path : "");
  BridgeHttpResponse response;
  if (!file.found()) {
    response.status = 404;
    response.reason = "Not Found";
    response.headers.add("Content-Type", "text/plain");
    finish_with_response(request, std::move(response));
    return;
  }
  response.headers.add("Content-Type", file.content_type);
  response.body = std::move(file.bytes);
  finish_with_response(request, std::move(response));
}

}  // namespace

void register_app_scheme(GtkHost& host, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, "app", on_app_request, &host, nullptr);
}

}  // namespace kol::gtk
