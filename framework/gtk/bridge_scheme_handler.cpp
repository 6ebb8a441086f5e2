#include <gio/gio.h>

#include "framework/dispatch.h"
#include "framework/gtk/gtk_host.h"
#include "framework/gtk/main_loop.h"
#include "framework/gtk/scheme_response.h"
#include "framework/page_script.h"

namespace kol::gtk {

namespace {

// The page may send large bodies (a saved document); read the whole stream.
std::optional<Bytes> read_body(WebKitURISchemeRequest* request) {
  g_autoptr(GInputStream) stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return std::nullopt;
  Bytes body;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  return body;
}

BridgeHttpRequest to_portable(WebKitURISchemeRequest* request) {
  BridgeHttpRequest http;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  http.method = method ? method : "GET";
  const char* path = webkit_uri_scheme_request_get_path(request);
  http.path = path ? path : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name;
    const char* value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) http.headers.add(name, value);
  }
  if (http.method == "POST") http.body = read_body(request);
  return http;
}

WebviewRef webview_ref(GtkHost& host) { return WebviewRef{"main", "main", host.app}; }

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  ParsedBridgeRequest parsed = parse_bridge_request(to_portable(request));
  if (parsed.immediate) {
    finish_with_response(request, std::move(*parsed.immediate));
    return;
  }

  auto held = RefPtr<WebKitURISchemeRequest>::retain(request);
  std::weak_ptr<bool> lease = host.view_alive;
  CallerOrigin caller = parsed.request->origin;
  auto sink = [held, lease, caller](CommandReply reply) {
    // The host's own commands answer on the main loop, and a reply there is finished at once.
    run_on_main_loop([held, lease, caller, reply = std::move(reply)]() mutable {
      if (lease.expired()) return;  // the window is gone: drop the reply
      finish_with_response(held.get(), encode_reply(reply, caller));
    });
  };
  if (dispatch_command(*host.app, std::move(*parsed.request), webview_ref(host), std::move(sink)) ==
      DispatchOutcome::dropped) {
    // No reply, but nothing held either: WebKit keeps a pending request's whole body, so the
    // request ends as a failed load, which carries no answer.
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no reply");
    webkit_uri_scheme_request_finish_error(request, error);
  }
}

void return_json(WebKitScriptMessageReply* reply, JSCContext* context, const Json& value) {
  g_autoptr(JSCValue) js = jsc_value_new_from_json(context, dump_json(value).c_str());
  webkit_script_message_reply_return_value(reply, js);
}

// The fallback channel: a JSON message from the bridge's relay, answered with a JSON object.
gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  g_autofree char* json_text = jsc_value_to_json(value, 0);
  Result<BridgeRequest> request = parse_channel_message(json_text ? json_text : "");
  JSCContext* js_context = jsc_value_get_context(value);
  if (!request) {
    return_json(reply, js_context, encode_channel_reply(CommandReply::error(request.error())));
    return TRUE;
  }

  auto held = RefPtr<WebKitScriptMessageReply>::retain(reply);
  auto held_context = RefPtr<JSCContext>::retain(js_context);
  std::weak_ptr<bool> lease = host.view_alive;
  auto sink = [held, held_context, lease](CommandReply result) {
    run_on_main_loop([held, held_context, lease, result = std::move(result)]() {
      if (!lease.expired()) return_json(held.get(), held_context.get(), encode_channel_reply(result));
    });
  };
  if (dispatch_command(*host.app, std::move(request).value(), webview_ref(host), std::move(sink)) ==
      DispatchOutcome::dropped) {
    // Never answered: only the small reply handle is kept, and only so many of them; one let go
    // settles the sender's call with the channel's empty answer.
    if (host.parked.size() < GtkHost::max_parked) host.parked.push_back(held);
  }
  return TRUE;
}

}  // namespace

void register_bridge_scheme(GtkHost& host, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, "bridge", on_bridge_request, &host, nullptr);
}

// Only scripts of the bridge's own world can reach the handler; the page's, in any frame, cannot.
void register_message_channel(GtkHost& host, WebKitUserContentManager* manager) {
  const std::string name(channel_handler_name);
  g_signal_connect(manager, ("script-message-with-reply-received::" + name).c_str(), G_CALLBACK(on_channel_message),
                   &host);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(),
                                                                         std::string(bridge_script_world).c_str());
}

}  // namespace kol::gtk
