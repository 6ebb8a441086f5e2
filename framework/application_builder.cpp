#include "framework/application_builder.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <string_view>

#include "framework/z85.h"

namespace kol {

namespace page_scripts {
extern const std::string_view bridge;
}

namespace {

std::string draw_invoke_key() {
  std::random_device system_random;  // the OS generator (getrandom on Linux)
  std::array<std::uint8_t, 16> bytes;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t word = system_random();
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = std::uint8_t(word >> (8 * j));
  }
  return z85_encode(bytes);
}

std::string json_string_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The bridge script is a fixed text (its digest is taken at build time); the per-run values
// go in a separate small script that runs just before it.
std::vector<std::string> make_bridge_scripts(const std::string& invoke_key) {
  const char separator = std::filesystem::path::preferred_separator;
  std::string init = "Object.defineProperty(window, '__KOLVANE_INIT__', {value: Object.freeze({invokeKey: " +
                     json_string_literal(invoke_key) +
                     ", pathSeparator: " + json_string_literal(std::string_view(&separator, 1)) +
                     "}), configurable: true});";
  return {std::move(init), std::string(page_scripts::bridge)};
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

void add_plugin(ApplicationBuilder& builder, Plugin plugin) {
  remove_plugins_named(builder, plugin.name);
  builder.plugins.push_back(std::move(plugin));
}

void set_command_handler(ApplicationBuilder& builder, CommandHandler handler) {
  builder.command_handler = std::move(handler);
}

}  // namespace kol
