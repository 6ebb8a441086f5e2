#pragma once
// Admission and routing of every command a page sends: the key check, the caller's origin,
// the grants, then the program's own handler (main thread) or a service (worker pool).
#include <string_view>

#include "framework/bridge_protocol.h"
#include "framework/command.h"

namespace kol {

class Application;

// Admitted without a grant: the bridge's own channel fetch.
inline constexpr std::string_view channel_fetch_command = "plugin:__channel__|fetch";

enum class DispatchOutcome {
  dispatched,  // exactly one reply will reach the sink
  dropped,     // wrong invoke key: no reply, ever
};

// On the main thread. The caller origin is the request's own (the sending frame's). The sink
// may be called from any thread.
DispatchOutcome dispatch_command(Application& app, BridgeRequest request, const WebviewRef& webview,
                                 ReplyChannel::Sink sink);

}  // namespace kol
