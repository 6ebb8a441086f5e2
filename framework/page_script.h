#pragma once
// A document-start script and where the web view may run it.
#include <string>
#include <string_view>

namespace kol {

// The script world of the bridge's relay: the page's own scripts cannot reach into it, and the
// fallback channel's message handler exists only there.
inline constexpr std::string_view bridge_script_world = "kolvane-bridge";
inline constexpr std::string_view channel_handler_name = "kolvaneIpc";

struct PageScript {
  std::string source;
  // Only in top-level documents of the app origin (the bridge and its key); otherwise in every
  // top-level document.
  bool app_documents_only = false;
  bool in_bridge_world = false;  // false: the page's own world
};

}  // namespace kol
