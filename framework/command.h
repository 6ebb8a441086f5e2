#pragma once
// What travels between the page and a command handler: the request with its payload and
// headers, the reply, and the channel on which exactly one reply goes back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/permissions/access_authority.h"

namespace kol {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

// Request headers in arrival order; names compare without regard to ASCII case.
class Headers {
 public:
  struct Header {
    std::string name;
    std::string value;
  };

  void add(std::string name, std::string value);
  const std::string* find(std::string_view name) const;
  const std::vector<Header>& all() const { return headers_; }

 private:
  std::vector<Header> headers_;
};

// Arguments arrive as a JSON value or as a raw byte body (arguments then travel in headers).
using Payload = std::variant<Json, Bytes>;

class Application;

// The web view a request came from.
struct WebviewRef {
  std::string window_label;
  std::string webview_label;
  Application* app = nullptr;
};

struct InvokeMessage {
  std::string command;
  Payload payload;
  Headers headers;
  WebviewRef webview;
};

struct CommandReply {
  // Success carries JSON or raw bytes; failure carries the error text that rejects the page's call.
  std::variant<Json, Bytes> value;
  bool is_error = false;

  static CommandReply json(Json value) { return {std::move(value), false}; }
  static CommandReply bytes(Bytes value) { return {std::move(value), false}; }
  static CommandReply error(std::string text) { return {Json(std::move(text)), true}; }
  const std::string& error_text() const { return std::get<Json>(value).get_ref<const std::string&>(); }
};

// Copies share one settle-once state: the first `send` wins. When the last copy goes away
// unsettled, the page still gets an answer, so no call is left hanging by a forgetful handler.
class ReplyChannel {
 public:
  using Sink = std::function<void(CommandReply)>;

  ReplyChannel() = default;
  explicit ReplyChannel(Sink sink);

  // False when the channel had already been settled (the reply is then discarded).
  bool send(CommandReply reply) const;
  bool settled() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct CommandRequest {
  InvokeMessage request_message;
  ReplyChannel reply;
  std::optional<std::vector<AllowedCommandEntry>> grants;
};

// True: the handler owns the request and has replied (or will). False: not its command;
// nothing was sent.
using CommandHandler = std::function<bool(CommandRequest)>;

// Reply helpers shared by every handler.
void reply_with_string(const ReplyChannel& reply, std::string text);
void reply_with_optional_string(const ReplyChannel& reply, const std::optional<std::string>& text);
void reply_with_error(const ReplyChannel& reply, std::string error);
void release_command_request(CommandRequest request);

}  // namespace kol
