#pragma once
// The wire format of the message bridge, independent of any web view: a page's POST to the
// bridge scheme, or a message on the fallback channel, becomes a BridgeRequest, and a
// CommandReply becomes the response.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/command.h"

namespace kol {

inline constexpr std::string_view app_origin = "app://localhost";
inline constexpr std::string_view invoke_key_header = "Kolvane-Invoke-Key";
inline constexpr std::string_view callback_header = "Kolvane-Callback";
inline constexpr std::string_view error_callback_header = "Kolvane-Error";
inline constexpr std::string_view reply_kind_header = "Kolvane-Reply";  // "ok" or "error"
inline constexpr std::size_t max_header_bytes = 64 * 1024;

// What the backend hands over from its scheme request.
struct BridgeHttpRequest {
  std::string method;
  std::string path;  // the URI path, still percent-encoded: "/plugin%3Afs%7Cread_dir"
  Headers headers;
  std::optional<Bytes> body;
};

struct BridgeHttpResponse {
  int status = 200;
  std::string reason = "OK";
  Headers headers;  // Content-Type included
  Bytes body;
};

// A request that passed the transport checks; whether it may run is the dispatch's call.
struct BridgeRequest {
  std::string command;
  CallerOrigin origin;  // of the frame that sent it
  Payload payload;
  Headers headers;  // the caller's own headers, bridge headers removed
  std::string invoke_key;
  std::uint32_t callback = 0;
  std::uint32_t error_callback = 0;
};

// Either a request, or the response that refuses it (preflight answers, malformed input).
struct ParsedBridgeRequest {
  std::optional<BridgeRequest> request;
  std::optional<BridgeHttpResponse> immediate;
};

ParsedBridgeRequest parse_bridge_request(const BridgeHttpRequest& http);

// The reply may be read by the frame that sent the request, and by no other.
BridgeHttpResponse encode_reply(const CommandReply& reply, const CallerOrigin& caller);

// The caller of a scheme request, from its Origin header: WebKit tells a scheme handler nothing
// else about the sending frame. The invoke key lives only in top-level documents of the app
// origin, so a keyed request with the app's Origin comes from one of them.
CallerOrigin caller_origin_from_header(const std::string* origin);
// Local only for a top-level document of the app origin.
CallerOrigin caller_origin_of_frame(std::string_view origin, bool top_level);

// The fallback channel. Its messages come from the bridge's relay, which runs in a script world
// of its own and reports the sending frame as it sees it: {"cmd", "invokeKey", "headers", "raw",
// "payload", "frame": {"origin", "top"}}; raw payloads travel as a list of byte values.
Result<BridgeRequest> parse_channel_message(std::string_view json_text);
// {"status": "ok" | "error", "value": ...}; bytes as a list of numbers, since typed arrays do not
// cross the channel.
Json encode_channel_reply(const CommandReply& reply);

// JSON text of a value; invalid UTF-8 in strings (say, a file name) is replaced, never thrown.
std::string dump_json(const Json& value);

}  // namespace kol
