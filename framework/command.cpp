/*
 * Implements case-insensitive header lookup, the settle-once reply channel and the shared reply
 * helpers. All copies of a ReplyChannel point at one State through a shared_ptr. Its atomic flag
 * lets only the first send reach the sink. The State's destructor answers with an error if nothing
 * was sent before the last copy went away.
 */
#include "framework/command.h"

#include <atomic>
#include <mutex>

#include "framework/text_encoding.h"

namespace kol {

void Headers::add(std::string name, std::string value) { headers_.push_back({std::move(name), std::move(value)}); }

const std::string* Headers::find(std::string_view name) const {
  for (const auto& h : headers_)
    if (ascii_iequal(h.name, name)) return &h.value;
  return nullptr;
}

struct ReplyChannel::State {
  explicit State(Sink s) : sink(std::move(s)) {}
  ~State() {
    // exchange marks the state settled as it checks, so a late send and the destructor cannot both
    // deliver; sink exceptions are swallowed because a throwing destructor would terminate the
    // program.
    if (!settled.exchange(true) && sink) {
      try {
        sink(CommandReply::error("the command ended without a reply"));
      } catch (...) {
      }
    }
  }
  Sink sink;
  std::atomic<bool> settled{false};
};

ReplyChannel::ReplyChannel(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

bool ReplyChannel::send(CommandReply reply) const {
  // A default-constructed channel has no state, so it refuses every send and reports itself
  // settled.
  if (!state_ || state_->settled.exchange(true)) return false;
  if (state_->sink) state_->sink(std::move(reply));
  return true;
}

bool ReplyChannel::settled() const { return !state_ || state_->settled.load(); }

void reply_with_string(const ReplyChannel& reply, std::string text) {
  reply.send(CommandReply::json(Json(std::move(text))));
}

void reply_with_optional_string(const ReplyChannel& reply, const std::optional<std::string>& text) {
  reply.send(CommandReply::json(text ? Json(*text) : Json(nullptr)));
}

void reply_with_error(const ReplyChannel& reply, std::string error) {
  reply.send(CommandReply::error(std::move(error)));
}

// The request is taken by value and dropped, which releases its ReplyChannel copy; if that was the
// last copy and nothing was sent, the page gets the "ended without a reply" error.
void release_command_request(CommandRequest request) { (void)request; }

}  // namespace kol
