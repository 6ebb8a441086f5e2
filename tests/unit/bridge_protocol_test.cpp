/*
 * Checks how bridge requests are parsed, whether they come as HTTP posts or as JSON channel
 * messages, and how command replies are encoded back into each form. valid_request builds a
 * well-formed POST, and cases then spoil one part of it. bridge_headers and channel_message build
 * headers or a message with one piece left out or changed. The tests cover decoding the command
 * name from the path, choosing the payload kind by content type, error replies with their status
 * codes, and when a caller counts as local.
 */
#include "framework/bridge_protocol.h"

#include <gtest/gtest.h>

#include <functional>

namespace kol {
namespace {

// The path carries the percent-encoded command name. The "path" header belongs to the caller and
// stays encoded. The callback and error-callback headers are the numbers 7 and 8.
BridgeHttpRequest valid_request(std::string content_type, Bytes body) {
  BridgeHttpRequest http;
  http.method = "POST";
  http.path = "/plugin%3Afs%7Cwrite_text_file";
  http.headers.add("Origin", "app://localhost");
  http.headers.add("Content-Type", std::move(content_type));
  http.headers.add("Kolvane-Invoke-Key", "key");
  http.headers.add("Kolvane-Callback", "7");
  http.headers.add("Kolvane-Error", "8");
  http.headers.add("path", "%2Ftmp%2Fa.md");
  http.body = std::move(body);
  return http;
}

std::string header(const BridgeHttpResponse& r, std::string_view name) {
  const std::string* value = r.headers.find(name);
  return value ? *value : "<none>";
}

TEST(BridgeProtocol, KeepsARawBodyByteExact) {
  // All 256 byte values, including zero and bytes that are not UTF-8, must pass through an
  // octet-stream body unchanged.
  Bytes every_byte(256);
  for (int i = 0; i < 256; ++i) every_byte[i] = std::uint8_t(i);
  ParsedBridgeRequest parsed = parse_bridge_request(valid_request("application/octet-stream", every_byte));
  ASSERT_TRUE(parsed.request);
  // %3A decodes to ':' and %7C to '|'.
  EXPECT_EQ(parsed.request->command, "plugin:fs|write_text_file");
  EXPECT_EQ(std::get<Bytes>(parsed.request->payload), every_byte);
  EXPECT_EQ(parsed.request->invoke_key, "key");
  EXPECT_EQ(parsed.request->callback, 7u);
  EXPECT_EQ(parsed.request->error_callback, 8u);
  // The caller's own headers pass on; the bridge's are consumed.
  ASSERT_NE(parsed.request->headers.find("PATH"), nullptr);
  EXPECT_EQ(*parsed.request->headers.find("path"), "%2Ftmp%2Fa.md");
  // The bridge's own headers are removed from the request handed on.
  EXPECT_EQ(parsed.request->headers.find("Kolvane-Invoke-Key"), nullptr);
}

TEST(BridgeProtocol, ParsesJsonArguments) {
  // A content type with parameters still selects JSON.
  std::string text = R"({"name":"Welt"})";
  ParsedBridgeRequest parsed =
      parse_bridge_request(valid_request("application/json; charset=utf-8", Bytes(text.begin(), text.end())));
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(std::get<Json>(parsed.request->payload), Json({{"name", "Welt"}}));
}

// The bridge headers of a request, each of which a case may leave out or spoil.
Headers bridge_headers(const char* content_type, const char* key = "k", const char* callback = "1",
                       const char* error = "2") {
  // A null argument leaves that header out. No Origin header is ever added here.
  Headers headers;
  if (content_type) headers.add("Content-Type", content_type);
  if (key) headers.add("Kolvane-Invoke-Key", key);
  if (callback) headers.add("Kolvane-Callback", callback);
  if (error) headers.add("Kolvane-Error", error);
  return headers;
}

TEST(BridgeProtocol, RefusesMalformedRequestsWithAClearError) {
  struct Case {
    const char* name;
    std::function<void(BridgeHttpRequest&)> spoil;
    int status;
  };
  const Case cases[] = {
      {"GET", [](auto& r) { r.method = "GET"; }, 405},
      {"no key", [](auto& r) { r.headers = bridge_headers("application/json", nullptr); }, 400},
      {"callback not a number", [](auto& r) { r.headers = bridge_headers("application/json", "k", "1x"); }, 400},
      {"no error callback", [](auto& r) { r.headers = bridge_headers("application/json", "k", "1", nullptr); }, 400},
      {"broken JSON",
       [](auto& r) {
         r.headers = bridge_headers("application/json");
         r.body = Bytes{'{'};
       },
       400},
      {"unknown content type", [](auto& r) { r.headers = bridge_headers("text/plain"); }, 415},
      {"no content type", [](auto& r) { r.headers = bridge_headers(nullptr); }, 415},
      {"bad percent-encoding", [](auto& r) { r.path = "/plugin%3"; }, 400},
      {"oversized header", [](auto& r) { r.headers.add("X-Big", std::string(70000, 'a')); }, 431},
  };
  for (const auto& c : cases) {
    // The base request, with an empty octet-stream body, is valid, so each case fails only because
    // of its one spoiled part.
    BridgeHttpRequest http = valid_request("application/octet-stream", {});
    c.spoil(http);
    ParsedBridgeRequest parsed = parse_bridge_request(http);
    ASSERT_FALSE(parsed.request) << c.name;
    ASSERT_TRUE(parsed.immediate) << c.name;
    EXPECT_EQ(parsed.immediate->status, c.status) << c.name;
    EXPECT_EQ(header(*parsed.immediate, "Kolvane-Reply"), "error") << c.name;
    // Error replies still allow the app origin, even for cases whose headers no longer carry an
    // Origin.
    EXPECT_EQ(header(*parsed.immediate, "Access-Control-Allow-Origin"), "app://localhost") << c.name;
    // The body must parse as a JSON string that is not empty.
    Json message = Json::parse(parsed.immediate->body.begin(), parsed.immediate->body.end());
    EXPECT_FALSE(message.get<std::string>().empty()) << c.name;
  }
}

TEST(BridgeProtocol, AnswersAPreflightForTheAppOriginOnly) {
  BridgeHttpRequest http;
  http.method = "OPTIONS";
  // A preflight with no headers at all still gets 204 and the app origin.
  ParsedBridgeRequest parsed = parse_bridge_request(http);
  ASSERT_TRUE(parsed.immediate);
  EXPECT_EQ(parsed.immediate->status, 204);
  EXPECT_EQ(header(*parsed.immediate, "Access-Control-Allow-Origin"), "app://localhost");
  EXPECT_EQ(header(*parsed.immediate, "Access-Control-Allow-Methods"), "POST");
}

// A literal "~" right after the slash is dropped, which lets the page send the empty name, "." and
// "..". Percent-decoding comes afterwards, so "%7E" stays a tilde. "%00" yields a seven-byte name
// with an embedded NUL.
TEST(BridgeProtocol, EveryNameReachesTheDispatchAsThePageWroteIt) {
  // The paths the page writes (the URL parser has had them), and the names they stand for.
  const std::pair<const char*, std::string> cases[] = {
      {"/greet", "greet"}, {"/plugin%3Afs%7Cread_dir", "plugin:fs|read_dir"},
      {"/~", ""},          {"/", ""},
      {"/~.", "."},        {"/~..", ".."},
      {"/...", "..."},     {"/a%2Fb", "a/b"},
      {"/%2F", "/"},       {"/greet%00x", std::string("greet\0x", 7)},
      {"/%7E", "~"},       {"/~%7E.", "~."},
  };
  for (const auto& [path, name] : cases) {
    BridgeHttpRequest http = valid_request("application/json", Bytes{'{', '}'});
    http.path = path;
    ParsedBridgeRequest parsed = parse_bridge_request(http);
    ASSERT_TRUE(parsed.request) << path;
    EXPECT_EQ(parsed.request->command, name) << path;
  }
}

TEST(BridgeProtocol, TheCallerIsLocalOnlyWithTheAppsOrigin) {
  const std::pair<const char*, bool> cases[] = {
      {"app://localhost", true},          {"http://127.0.0.1:8000", false}, {"null", false},
      {"app://localhost.example", false}, {"bridge://localhost", false},    {nullptr, false},
  };
  for (const auto& [origin, local] : cases) {
    BridgeHttpRequest http = valid_request("application/json", Bytes{'{', '}'});
    http.headers = bridge_headers("application/json");
    if (origin) http.headers.add("Origin", origin);
    ParsedBridgeRequest parsed = parse_bridge_request(http);
    // A foreign caller is no transport fault: the dispatch refuses it after the key check.
    ASSERT_TRUE(parsed.request) << (origin ? origin : "no Origin");
    EXPECT_EQ(parsed.request->origin.local, local) << (origin ? origin : "no Origin");
    if (origin && !local) {
      // A foreign origin is kept word for word for the reply.
      EXPECT_EQ(parsed.request->origin.url, origin);
    }
  }
  // The refusal a foreign caller is sent is readable by it, and by nobody else.
  BridgeHttpResponse refusal = encode_reply(CommandReply::error("Command greet not allowed by ACL"),
                                            CallerOrigin{false, "http://127.0.0.1:8000"});
  EXPECT_EQ(header(refusal, "Access-Control-Allow-Origin"), "http://127.0.0.1:8000");
  EXPECT_EQ(header(encode_reply(CommandReply::json(1), CallerOrigin{false, ""}), "Access-Control-Allow-Origin"),
            "app://localhost");
}

TEST(BridgeProtocol, EncodesRepliesByKind) {
  const CallerOrigin app{true, {}};
  BridgeHttpResponse json = encode_reply(CommandReply::json(Json{{"a", 1}}), app);
  // JSON replies are sent as application/json with Kolvane-Reply "ok". Byte replies are sent as
  // octet-stream.
  EXPECT_EQ(header(json, "Content-Type"), "application/json");
  EXPECT_EQ(header(json, "Kolvane-Reply"), "ok");
  EXPECT_EQ(std::string(json.body.begin(), json.body.end()), R"({"a":1})");

  BridgeHttpResponse bytes = encode_reply(CommandReply::bytes(Bytes{0, 255}), app);
  EXPECT_EQ(header(bytes, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(bytes.body, (Bytes{0, 255}));

  // A file name that is not UTF-8 must not make the reply itself fail.
  BridgeHttpResponse error = encode_reply(CommandReply::error("forbidden path: /tmp/\xff"), app);
  EXPECT_EQ(header(error, "Kolvane-Reply"), "error");
  EXPECT_EQ(header(error, "Access-Control-Allow-Origin"), "app://localhost");
  EXPECT_NE(std::string(error.body.begin(), error.body.end()).find("forbidden path: /tmp/"), std::string::npos);
}

// A message as the relay sends it, with one member replaced or removed.
std::string channel_message(const std::function<void(Json&)>& change = {}) {
  // The baseline message is valid. The numeric "ignored" header is expected to be dropped, since
  // only text headers pass.
  Json message = {{"cmd", "plugin:fs|write_text_file"},
                  {"invokeKey", "key"},
                  {"headers", {{"path", "%2Ftmp%2Fa.md"}, {"ignored", 3}}},
                  {"raw", false},
                  {"payload", {{"name", "Welt"}}},
                  {"frame", {{"origin", "app://localhost"}, {"top", true}}}};
  if (change) change(message);
  return message.dump();
}

TEST(ChannelMessage, CarriesJsonOrBytesWithTheCallersHeaders) {
  Result<BridgeRequest> json = parse_channel_message(channel_message());
  ASSERT_TRUE(json) << json.error();
  EXPECT_EQ(json->command, "plugin:fs|write_text_file");
  EXPECT_EQ(json->invoke_key, "key");
  EXPECT_EQ(std::get<Json>(json->payload), Json({{"name", "Welt"}}));
  ASSERT_NE(json->headers.find("path"), nullptr);
  EXPECT_EQ(*json->headers.find("path"), "%2Ftmp%2Fa.md");
  EXPECT_EQ(json->headers.find("ignored"), nullptr);
  EXPECT_TRUE(json->origin.local);

  // With raw set to true, the payload is a JSON array of byte numbers.
  Result<BridgeRequest> bytes = parse_channel_message(channel_message([](Json& m) {
    m["raw"] = true;
    m["payload"] = {0, 1, 127, 128, 255};
  }));
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::get<Bytes>(bytes->payload), (Bytes{0, 1, 127, 128, 255}));

  // A missing payload becomes an empty object.
  Result<BridgeRequest> no_payload = parse_channel_message(channel_message([](Json& m) { m.erase("payload"); }));
  ASSERT_TRUE(no_payload);
  EXPECT_EQ(std::get<Json>(no_payload->payload), Json::object());
}

TEST(ChannelMessage, RefusesMalformedMessagesWithAClearError) {
  // A raw payload must be an array whose items are all whole numbers from 0 to 255, and every
  // refusal must carry a non-empty error.
  const std::pair<const char*, std::string> cases[] = {
      {"not JSON", "{nope"},
      {"not an object", "[1,2]"},
      {"no command", channel_message([](Json& m) { m.erase("cmd"); })},
      {"command not a text", channel_message([](Json& m) { m["cmd"] = 5; })},
      {"no key", channel_message([](Json& m) { m.erase("invokeKey"); })},
      {"raw payload not a list", channel_message([](Json& m) { m["raw"] = true; })},
      {"raw byte above 255", channel_message([](Json& m) {
         m["raw"] = true, m["payload"] = {1, 256};
       })},
      {"raw byte negative", channel_message([](Json& m) { m["raw"] = true, m["payload"] = {-1}; })},
      {"raw byte not a number", channel_message([](Json& m) { m["raw"] = true, m["payload"] = {"1"}; })},
      {"raw byte a fraction", channel_message([](Json& m) { m["raw"] = true, m["payload"] = {1.5}; })},
  };
  for (const auto& [name, text] : cases) {
    Result<BridgeRequest> parsed = parse_channel_message(text);
    ASSERT_FALSE(parsed) << name;
    EXPECT_FALSE(parsed.error().empty()) << name;
  }
}

TEST(ChannelMessage, TheCallerIsLocalOnlyForATopLevelAppDocument) {
  // A caller is local only when frame.top is the boolean true and frame.origin is the app origin.
  // The string "yes" does not count.
  const std::pair<std::function<void(Json&)>, bool> cases[] = {
      {[](Json&) {}, true},
      {[](Json& m) { m["frame"]["top"] = false; }, false},
      {[](Json& m) { m["frame"]["origin"] = "http://127.0.0.1:8000"; }, false},
      {[](Json& m) { m["frame"]["top"] = "yes"; }, false},
      {[](Json& m) { m["frame"].erase("origin"); }, false},
      {[](Json& m) { m.erase("frame"); }, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Result<BridgeRequest> parsed = parse_channel_message(channel_message(cases[i].first));
    ASSERT_TRUE(parsed) << i;
    EXPECT_EQ(parsed->origin.local, cases[i].second) << i;
  }
}

TEST(ChannelMessage, EncodesRepliesAsJsonOnly) {
  EXPECT_EQ(encode_channel_reply(CommandReply::json("Hallo")), Json({{"status", "ok"}, {"value", "Hallo"}}));
  // The channel form has no byte replies: bytes become an array of numbers.
  EXPECT_EQ(encode_channel_reply(CommandReply::bytes(Bytes{0, 255})), Json({{"status", "ok"}, {"value", {0, 255}}}));
  EXPECT_EQ(encode_channel_reply(CommandReply::error("forbidden path: /x")),
            Json({{"status", "error"}, {"value", "forbidden path: /x"}}));
}

}  // namespace
}  // namespace kol
