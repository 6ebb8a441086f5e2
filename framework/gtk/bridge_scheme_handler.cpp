#include <gio/gio.h>

#include "framework/dispatch.h"
#include "framework/gtk/gtk_host.h"
#include "framework/gtk/main_loop.h"
#include "framework/gtk/scheme_response.h"

namespace kol::gtk {

namespace {

// The page may send large bodies (a saved document); read the whole stream.
std::optional<Bytes> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return std::nullopt;
  Bytes body;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    GErrorHolder error;
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, error.out());
    if (n < 0) {
      g_object_unref(stream);
      return std::nullopt;
    }
    if (n == 0) break;
    body.insert(body.end(), chunk, chunk + n);
  }
  g_object_unref(stream);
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

  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  CallerOrigin origin = caller_origin_of(page ? page : "");

  auto held = GObjectPtr<WebKitURISchemeRequest>::retain(request);
  std::weak_ptr<bool> lease = host.view_alive;
  auto sink = [held, lease](CommandReply reply) {
    post_to_main_loop([held, lease, reply = std::move(reply)]() mutable {
      if (lease.expired()) return;  // the window is gone: drop the reply
      finish_with_response(held.get(), encode_reply(reply));
    });
  };
  if (dispatch_command(*host.app, std::move(*parsed.request), webview_ref(host), origin, std::move(sink)) ==
      DispatchOutcome::dropped)
    host.parked.push_back(GObjectPtr<GObject>::retain(G_OBJECT(request)));
}

// The fallback channel: a script message with a JSON request, answered with a JSON object.
gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
  auto& host = *static_cast<GtkHost*>(data);
  char* json_text = jsc_value_to_json(value, 0);
  Json message = Json::parse(json_text ? json_text : "", nullptr, false);
  g_free(json_text);
  JSCContext* js_context = jsc_value_get_context(value);

  auto reply_json = [](WebKitScriptMessageReply* target, JSCContext* ctx, const std::string& status,
                       const Json& result) {
    std::string text = dump_json(Json{{"status", status}, {"value", result}});
    JSCValue* js = jsc_value_new_from_json(ctx, text.c_str());
    webkit_script_message_reply_return_value(target, js);
    g_object_unref(js);
  };

  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string() ||
      !message.contains("invokeKey") || !message["invokeKey"].is_string()) {
    reply_json(reply, js_context, "error", "malformed bridge message");
    return TRUE;
  }

  BridgeRequest request;
  request.command = message["cmd"].get<std::string>();
  request.invoke_key = message["invokeKey"].get<std::string>();
  if (message.contains("headers") && message["headers"].is_object())
    for (auto& [name, header_value] : message["headers"].items())
      if (header_value.is_string()) request.headers.add(name, header_value.get<std::string>());
  const Json& payload = message.contains("payload") ? message["payload"] : Json::object();
  if (message.value("raw", false)) {
    Bytes bytes;
    if (!payload.is_array()) {
      reply_json(reply, js_context, "error", "malformed raw payload");
      return TRUE;
    }
    bytes.reserve(payload.size());
    for (const auto& n : payload) {
      if (!n.is_number_unsigned() || n.get<unsigned>() > 255) {
        reply_json(reply, js_context, "error", "malformed raw payload");
        return TRUE;
      }
      bytes.push_back(std::uint8_t(n.get<unsigned>()));
    }
    request.payload = std::move(bytes);
  } else {
    request.payload = payload;
  }

  const char* page = host.main_view ? webkit_web_view_get_uri(host.main_view) : nullptr;
  CallerOrigin origin = caller_origin_of(page ? page : "");

  webkit_script_message_reply_ref(reply);
  auto held_context = GObjectPtr<JSCContext>::retain(js_context);
  std::weak_ptr<bool> lease = host.view_alive;
  auto sink = [reply, held_context, lease, reply_json](CommandReply result) {
    post_to_main_loop([=, result = std::move(result)]() {
      if (!lease.expired()) {
        Json value;
        if (const auto* bytes = std::get_if<Bytes>(&result.value))
          value = Json(*bytes);  // a list of numbers 0-255: typed arrays do not cross this channel
        else
          value = std::get<Json>(result.value);
        reply_json(reply, held_context.get(), result.is_error ? "error" : "ok", value);
      }
      webkit_script_message_reply_unref(reply);
    });
  };
  // A dropped request (wrong key) keeps its reply reference: it is never answered.
  dispatch_command(*host.app, std::move(request), webview_ref(host), origin, std::move(sink));
  return TRUE;
}

}  // namespace

void register_bridge_scheme(GtkHost& host, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, "bridge", on_bridge_request, &host, nullptr);
}

void register_message_channel(GtkHost& host, WebKitUserContentManager* manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "kolvaneIpc", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::kolvaneIpc", G_CALLBACK(on_channel_message), &host);
}

}  // namespace kol::gtk
