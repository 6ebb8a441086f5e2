#include "framework/bridge_protocol.h"

#include <gtest/gtest.h>

namespace kol {
namespace {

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
  Bytes every_byte(256);
  for (int i = 0; i < 256; ++i) every_byte[i] = std::uint8_t(i);
  ParsedBridgeRequest parsed = parse_bridge_request(valid_request("application/octet-stream", every_byte));
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(parsed.request->command, "plugin:fs|write_text_file");
  EXPECT_EQ(std::get<Bytes>(parsed.request->payload), every_byte);
  EXPECT_EQ(parsed.request->invoke_key, "key");
  EXPECT_EQ(parsed.request->callback, 7u);
  EXPECT_EQ(parsed.request->error_callback, 8u);
  // The caller's own headers pass on; the bridge's are consumed.
  ASSERT_NE(parsed.request->headers.find("PATH"), nullptr);
  EXPECT_EQ(*parsed.request->headers.find("path"), "%2Ftmp%2Fa.md");
  EXPECT_EQ(parsed.request->headers.find("Kolvane-Invoke-Key"), nullptr);
}

TEST(BridgeProtocol, ParsesJsonArguments) {
  std::string text = R"({"name":"Welt"})";
  ParsedBridgeRequest parsed =
      parse_bridge_request(valid_request("application/json; charset=utf-8", Bytes(text.begin(), text.end())));
  ASSERT_TRUE(parsed.request);
  EXPECT_EQ(std::get<Json>(parsed.request->payload), Json({{"name", "Welt"}}));
}

// The bridge headers of a request, each of which a case may leave out or spoil.
Headers bridge_headers(const char* content_type, const char* key = "k", const char* callback = "1",
                       const char* error = "2") {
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
      {"foreign origin",
       [](auto& r) {
         r.headers = bridge_headers("application/json");
         r.headers.add("Origin", "http://127.0.0.1:8000");
       },
       403},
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
      {"no command", [](auto& r) { r.path = "/"; }, 400},
      {"oversized header", [](auto& r) { r.headers.add("X-Big", std::string(70000, 'a')); }, 431},
  };
  for (const auto& c : cases) {
    BridgeHttpRequest http = valid_request("application/octet-stream", {});
    c.spoil(http);
    ParsedBridgeRequest parsed = parse_bridge_request(http);
    ASSERT_FALSE(parsed.request) << c.name;
    ASSERT_TRUE(parsed.immediate) << c.name;
    EXPECT_EQ(parsed.immediate->status, c.status) << c.name;
    EXPECT_EQ(header(*parsed.immediate, "Kolvane-Reply"), "error") << c.name;
    EXPECT_EQ(header(*parsed.immediate, "Access-Control-Allow-Origin"), "app://localhost") << c.name;
    Json message = Json::parse(parsed.immediate->body.begin(), parsed.immediate->body.end());
    EXPECT_FALSE(message.get<std::string>().empty()) << c.name;
  }
}

TEST(BridgeProtocol, AnswersAPreflightForTheAppOriginOnly) {
  BridgeHttpRequest http;
  http.method = "OPTIONS";
  ParsedBridgeRequest parsed = parse_bridge_request(http);
  ASSERT_TRUE(parsed.immediate);
  EXPECT_EQ(parsed.immediate->status, 204);
  EXPECT_EQ(header(*parsed.immediate, "Access-Control-Allow-Origin"), "app://localhost");
  EXPECT_EQ(header(*parsed.immediate, "Access-Control-Allow-Methods"), "POST");
}

TEST(BridgeProtocol, EncodesRepliesByKind) {
  BridgeHttpResponse json = encode_reply(CommandReply::json(Json{{"a", 1}}));
  EXPECT_EQ(header(json, "Content-Type"), "application/json");
  EXPECT_EQ(header(json, "Kolvane-Reply"), "ok");
  EXPECT_EQ(std::string(json.body.begin(), json.body.end()), R"({"a":1})");

  BridgeHttpResponse bytes = encode_reply(CommandReply::bytes(Bytes{0, 255}));
  EXPECT_EQ(header(bytes, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(bytes.body, (Bytes{0, 255}));

  // A file name that is not UTF-8 must not make the reply itself fail.
  BridgeHttpResponse error = encode_reply(CommandReply::error("forbidden path: /tmp/\xff"));
  EXPECT_EQ(header(error, "Kolvane-Reply"), "error");
  EXPECT_EQ(header(error, "Access-Control-Allow-Origin"), "app://localhost");
  EXPECT_NE(std::string(error.body.begin(), error.body.end()).find("forbidden path: /tmp/"), std::string::npos);
}

}  // namespace
}  // namespace kol
