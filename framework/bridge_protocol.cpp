/*
 * Translates between the bridge's two transports and its command form: HTTP requests and channel
 * messages become a BridgeRequest, and a CommandReply goes back as an HTTP response or a JSON
 * object. parse_bridge_request checks in a fixed order and returns either a request or a ready
 * refusal response, never both. The invoke key is only read here, and comparing it is left to the
 * dispatch. A caller counts as local only when its origin equals app_origin exactly, and for
 * channel messages only when it is also a top-level document.
 */
#include "framework/bridge_protocol.h"

#include <charconv>

#include "framework/text_encoding.h"

namespace kol {

namespace {

// Vary: Origin is needed because encode_reply may allow a caller-specific origin, so a cached
// reply for one origin must not serve another. The reply-kind header is exposed so the page's
// script can read it across origins.
void add_cors_headers(Headers& headers, std::string_view origin = app_origin) {
  headers.add("Access-Control-Allow-Origin", std::string(origin));
  headers.add("Access-Control-Expose-Headers", std::string(reply_kind_header));
  headers.add("Vary", "Origin");
}

// Refusals look like command errors to the page: reply kind "error" and a JSON string body, so the
// message bad path becomes the body "bad path" with its quotes.
BridgeHttpResponse refusal(int status, std::string reason, const std::string& message) {
  BridgeHttpResponse response;
  response.status = status;
  response.reason = std::move(reason);
  add_cors_headers(response.headers);
  response.headers.add(std::string(reply_kind_header), "error");
  response.headers.add("Content-Type", "application/json");
  std::string text = dump_json(Json(message));
  response.body.assign(text.begin(), text.end());
  return response;
}

// Answers a CORS preflight with 204, allowing POST and any request header; the browser may cache
// the answer for 600 seconds.
BridgeHttpResponse preflight() {
  BridgeHttpResponse response;
  response.status = 204;
  response.reason = "No Content";
  add_cors_headers(response.headers);
  response.headers.add("Access-Control-Allow-Methods", "POST");
  response.headers.add("Access-Control-Allow-Headers", "*");
  response.headers.add("Access-Control-Max-Age", "600");
  return response;
}

// A missing or empty header gives nullopt, as does any text that from_chars cannot consume whole:
// "12" gives 12, while "12a", "-1", " 12" and the out-of-range "4294967296" are all refused.
std::optional<std::uint32_t> parse_callback_id(const std::string* text) {
  if (!text || text->empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// Headers that the bridge consumes itself, matched ignoring ASCII case; every other header is
// passed on to the command.
bool is_bridge_header(std::string_view name) {
  return ascii_iequal(name, invoke_key_header) || ascii_iequal(name, callback_header) ||
         ascii_iequal(name, error_callback_header) || ascii_iequal(name, "Content-Type") ||
         ascii_iequal(name, "Origin") || ascii_iequal(name, "Content-Length");
}

// The page writes a name that the URL parser would fold away ("", ".", "..") behind a literal
// "~" and always escapes a "~" of the name itself, so a leading literal "~" is never the name's.
Result<std::string> command_from_path(std::string_view path) {
  // Examples: "/open" gives "open", "/~.." gives "..", "/~" gives the empty name, and "/a%2Fb"
  // gives "a/b".
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.starts_with('~')) path.remove_prefix(1);
  // NUL and "/" are characters of a name like any other; the dispatch decides about them.
  auto name = percent_decode_bytes(path);
  if (!name) return make_error("the command name has an invalid percent-encoding");
  return name;
}

const Json* member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// Each element must be an unsigned integer up to 255: [1, 255] is accepted, while [256], [-1] or
// [1.5] fail.
Result<Bytes> byte_list(const Json& list) {
  if (!list.is_array()) return make_error("malformed raw payload");
  Bytes bytes;
  bytes.reserve(list.size());
  for (const auto& n : list) {
    if (!n.is_number_unsigned() || n.get<std::uint64_t>() > 255) return make_error("malformed raw payload");
    bytes.push_back(std::uint8_t(n.get<unsigned>()));
  }
  return bytes;
}

}  // namespace

CallerOrigin caller_origin_from_header(const std::string* origin) {
  if (origin && *origin == app_origin) return {true, {}};
  return {false, origin ? *origin : std::string()};
}

CallerOrigin caller_origin_of_frame(std::string_view origin, bool top_level) {
  if (top_level && origin == app_origin) return {true, {}};
  return {false, std::string(origin)};
}

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

ParsedBridgeRequest parse_bridge_request(const BridgeHttpRequest& http) {
  if (http.method == "OPTIONS") return {std::nullopt, preflight()};
  if (http.method != "POST")
    return {std::nullopt, refusal(405, "Method Not Allowed", "the bridge accepts only POST, not " + http.method)};

  // Oversized headers are refused before the path or key is looked at; max_header_bytes bounds a
  // header's name and value together.
  for (const auto& header : http.headers.all())
    if (header.name.size() + header.value.size() > max_header_bytes)
      return {std::nullopt, refusal(431, "Request Header Fields Too Large", "header " + header.name + " is too large")};

  auto command = command_from_path(http.path);
  if (!command) return {std::nullopt, refusal(400, "Bad Request", command.error())};

  const std::string* key = http.headers.find(invoke_key_header);
  if (!key) return {std::nullopt, refusal(400, "Bad Request", "missing header " + std::string(invoke_key_header))};
  auto callback = parse_callback_id(http.headers.find(callback_header));
  auto error_callback = parse_callback_id(http.headers.find(error_callback_header));
  if (!callback || !error_callback)
    return {std::nullopt, refusal(400, "Bad Request", "missing or malformed callback headers")};

  BridgeRequest request;
  request.command = std::move(command).value();
  // A foreign caller is refused by the dispatch, after the key check, like any other command.
  request.origin = caller_origin_from_header(http.headers.find("Origin"));
  request.invoke_key = *key;
  request.callback = *callback;
  request.error_callback = *error_callback;

  const std::string* content_type = http.headers.find("Content-Type");
  std::string_view type = content_type ? std::string_view(*content_type) : std::string_view();
  // Parameters and trailing spaces are dropped, so "application/json; charset=utf-8" matches JSON;
  // a missing header leaves an empty type, which ends in 415.
  if (auto semicolon = type.find(';'); semicolon != std::string_view::npos) type = type.substr(0, semicolon);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  const Bytes empty;
  // A request without a body is handled as empty bytes, which fails the JSON parse with 400 but
  // passes as an empty octet-stream payload.
  const Bytes& body = http.body ? *http.body : empty;
  if (ascii_iequal(type, "application/json")) {
    Json args = Json::parse(body.begin(), body.end(), nullptr, false);
    if (args.is_discarded()) return {std::nullopt, refusal(400, "Bad Request", "the request body is not valid JSON")};
    request.payload = std::move(args);
  } else if (ascii_iequal(type, "application/octet-stream")) {
    request.payload = body;
  } else {
    return {std::nullopt,
            refusal(415, "Unsupported Media Type", "unsupported content type \"" + std::string(type) + "\"")};
  }

  for (const auto& header : http.headers.all())
    if (!is_bridge_header(header.name)) request.headers.add(header.name, header.value);
  return {std::move(request), std::nullopt};
}

BridgeHttpResponse encode_reply(const CommandReply& reply, const CallerOrigin& caller) {
  BridgeHttpResponse response;
  // A foreign caller is only ever admitted by a remote grant, and otherwise reads its refusal.
  add_cors_headers(response.headers, caller.local || caller.url.empty() ? app_origin : std::string_view(caller.url));
  response.headers.add(std::string(reply_kind_header), reply.is_error ? "error" : "ok");
  if (const auto* bytes = std::get_if<Bytes>(&reply.value)) {
    response.headers.add("Content-Type", "application/octet-stream");
    response.body = *bytes;
  } else {
    response.headers.add("Content-Type", "application/json");
    std::string text = dump_json(std::get<Json>(reply.value));
    response.body.assign(text.begin(), text.end());
  }
  return response;
}

// Needs an object with string cmd and invokeKey; header values that are not strings are skipped.
// With raw true the payload must be a byte list, so a missing payload fails; otherwise a missing
// payload becomes an empty object.
Result<BridgeRequest> parse_channel_message(std::string_view json_text) {
  Json message = Json::parse(json_text.begin(), json_text.end(), nullptr, false);
  if (!message.is_object()) return make_error("malformed bridge message");
  const Json* cmd = member(message, "cmd");
  const Json* key = member(message, "invokeKey");
  if (!cmd || !cmd->is_string() || !key || !key->is_string()) return make_error("malformed bridge message");

  BridgeRequest request;
  request.command = cmd->get<std::string>();
  request.invoke_key = key->get<std::string>();
  if (const Json* headers = member(message, "headers"); headers && headers->is_object())
    for (const auto& [name, value] : headers->items())
      if (value.is_string()) request.headers.add(name, value.get<std::string>());

  const Json* payload = member(message, "payload");
  const Json* raw = member(message, "raw");
  if (raw && raw->is_boolean() && raw->get<bool>()) {
    auto bytes = byte_list(payload ? *payload : Json());
    if (!bytes) return make_error(bytes.error());
    request.payload = std::move(bytes).value();
  } else {
    request.payload = payload ? *payload : Json::object();
  }

  // Without a frame report the sender is no known app document: remote.
  const Json* frame = member(message, "frame");
  const Json* origin = frame && frame->is_object() ? member(*frame, "origin") : nullptr;
  const Json* top = frame && frame->is_object() ? member(*frame, "top") : nullptr;
  request.origin = caller_origin_of_frame(origin && origin->is_string() ? origin->get_ref<const std::string&>() : "",
                                          top && top->is_boolean() && top->get<bool>());
  return request;
}

// Both kinds of value travel inside one object, {status, value}, with status "ok" or "error".
Json encode_channel_reply(const CommandReply& reply) {
  Json value;
  if (const auto* bytes = std::get_if<Bytes>(&reply.value))
    value = Json(*bytes);
  else
    value = std::get<Json>(reply.value);
  return Json{{"status", reply.is_error ? "error" : "ok"}, {"value", std::move(value)}};
}

}  // namespace kol
