#include "framework/application_builder.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "base/fatal_error.h"
#include "framework/bridge_protocol.h"
#include "framework/z85.h"

namespace kol {

namespace page_scripts {
extern const std::string_view bridge;
extern const std::string_view bridge_relay;
}  // namespace page_scripts

namespace {

// From the kernel's generator itself: std::random_device may read the CPU's RDRAND instead.
std::string draw_invoke_key() {
  std::array<std::uint8_t, 16> bytes;
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_with_error("the system's random generator failed", std::strerror(errno));
    filled += std::size_t(n);
  }
  return z85_encode(bytes);
}

std::string json_text(std::string_view text) { return dump_json(Json(std::string(text))); }

// The scripts are fixed texts (the bridge's digest is taken at build time); the per-run values go
// in a small script that runs just before each. Both halves of the bridge hold the key and run
// only in top-level documents of the app origin.
std::vector<PageScript> make_bridge_scripts(const std::string& invoke_key) {
  const char separator = std::filesystem::path::preferred_separator;
  std::string init =
      "Object.defineProperty(window, '__KOLVANE_INIT__', {value: Object.freeze({invokeKey: " + json_text(invoke_key) +
      ", pathSeparator: " + json_text(std::string_view(&separator, 1)) + "}), configurable: true});";
  std::string relay_init =
      "Object.defineProperty(window, '__KOLVANE_RELAY_INIT__', {value: Object.freeze({invokeKey: " +
      json_text(invoke_key) + ", handler: " + json_text(channel_handler_name) + "}), configurable: true});";
  return {
      {std::move(init), true, false},
      {std::string(page_scripts::bridge), true, false},
      {std::move(relay_init), true, true},
      {std::string(page_scripts::bridge_relay), true, true},
  };
}

}  // namespace

ApplicationBuilder new_application_builder() {
  ApplicationBuilder builder;
  builder.invoke_key = draw_invoke_key();
  builder.bridge_scripts = make_bridge_scripts(builder.invoke_key);
  builder.command_handler = [](CommandRequest) { return false; };
  return builder;
}

void remove_plugins_named(ApplicationBuilder& builder, const std::string& name) {
  std::erase_if(builder.plugins, [&](const Plugin& p) { return p.name == name; });
}

void add_plugin(ApplicationBuilder& builder, Plugin service) {
  remove_plugins_named(builder, service.name);
  builder.plugins.push_back(std::move(service));
}

void set_command_handler(ApplicationBuilder& builder, CommandHandler handler) {
  builder.command_handler = std::move(handler);
}

}  // namespace kol
