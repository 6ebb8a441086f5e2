#pragma once
// The opener service "opener": links and files handed to the system's default handlers.
#include "framework/plugin.h"

namespace kol {

// Commands: "open_url" (only URLs that the opener's URL scope allows) and
// "reveal_item_in_dir". Its page script sends qualifying link clicks to "open_url".
Plugin new_opener_plugin();

}  // namespace kol
