#include "framework/bridge_protocol.h"

#include "framework/command_arguments.h"

#include <charconv>

namespace kol {

namespace {

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c); };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void add_cors_headers(Headers& headers) {
  // Only the app's own pages may read bridge answers.
  headers.add("Access-Control-Allow-Origin", std::string(app_origin));
  headers.add("Access-Control-Expose-Headers", std::string(reply_kind_header));
  headers.add("Vary", "Origin");
}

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

std::optional<std::uint32_t> parse_callback_id(const std::string* text) {
  if (!text || text->empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

bool is_bridge_header(std::string_view name) {
  return iequal(name, invoke_key_header) || iequal(name, callback_header) || iequal(name, error_callback_header) ||
         iequal(name, "Content-Type") || iequal(name, "Origin") || iequal(name, "Content-Length");
}

}  // namespace

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

ParsedBridgeRequest parse_bridge_request(const BridgeHttpRequest& http) {
  if (http.method == "OPTIONS") return {std::nullopt, preflight()};
  if (http.method != "POST")
    return {std::nullopt, refusal(405, "Method Not Allowed", "the bridge accepts only POST, not " + http.method)};

  for (const auto& header : http.headers.all())
    if (header.name.size() + header.value.size() > max_header_bytes)
      return {std::nullopt, refusal(431, "Request Header Fields Too Large", "header " + header.name + " is too large")};

  const std::string* origin = http.headers.find("Origin");
  if (origin && *origin != app_origin)
    return {std::nullopt, refusal(403, "Forbidden", "origin " + *origin + " may not call the bridge")};

  std::string_view path = http.path;
  if (path.starts_with('/')) path.remove_prefix(1);
  auto command = percent_decode(path);
  if (!command) return {std::nullopt, refusal(400, "Bad Request", command.error())};
  if (command->empty()) return {std::nullopt, refusal(400, "Bad Request", "the request names no command")};

  const std::string* key = http.headers.find(invoke_key_header);
  if (!key) return {std::nullopt, refusal(400, "Bad Request", "missing header " + std::string(invoke_key_header))};
  auto callback = parse_callback_id(http.headers.find(callback_header));
  auto error_callback = parse_callback_id(http.headers.find(error_callback_header));
  if (!callback || !error_callback)
    return {std::nullopt, refusal(400, "Bad Request", "missing or malformed callback headers")};

  BridgeRequest request;
  request.command = std::move(command).value();
  request.invoke_key = *key;
  request.callback = *callback;
  request.error_callback = *error_callback;

  const std::string* content_type = http.headers.find("Content-Type");
  std::string_view type = content_type ? std::string_view(*content_type) : std::string_view();
  if (auto semicolon = type.find(';'); semicolon != std::string_view::npos) type = type.substr(0, semicolon);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  const Bytes empty;
  const Bytes& body = http.body ? *http.body : empty;
  if (iequal(type, "application/json")) {
    Json args = Json::parse(body.begin(), body.end(), nullptr, false);
    if (args.is_discarded()) return {std::nullopt, refusal(400, "Bad Request", "the request body is not valid JSON")};
    request.payload = std::move(args);
  } else if (iequal(type, "application/octet-stream")) {
    request.payload = body;
  } else {
    return {std::nullopt,
            refusal(415, "Unsupported Media Type", "unsupported content type \"" + std::string(type) + "\"")};
  }

  for (const auto& header : http.headers.all())
    if (!is_bridge_header(header.name)) request.headers.add(header.name, header.value);
  return {std::move(request), std::nullopt};
}

BridgeHttpResponse encode_reply(const CommandReply& reply) {
  BridgeHttpResponse response;
  add_cors_headers(response.headers);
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

}  // namespace kol
