#pragma once
// The program's compiled configuration: identity, the one window, locations, packaging icons.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kol {

// What the web view does with a page while its window is hidden or minimised.
enum class BackgroundThrottling { disabled, suspend, throttle };

struct WindowSettings {
  std::string label;
  bool create = true;
  std::string url;  // an application path such as "index.html", not a URL
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool focus = true, focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool content_protected = false, skip_taskbar = false;
  std::optional<std::string> theme;
  bool drag_drop_enabled = true;
  bool incognito = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  bool zoom_hotkeys_enabled = false;
  bool javascript_disabled = false;
  bool browser_extensions_enabled = false;
  bool general_autofill_enabled = true;
  bool allow_link_preview = true;
  // Absent: the web view's and window shell's own defaults apply.
  std::optional<std::string> user_agent;
  std::optional<std::string> proxy_url;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 4>> background_color;  // RGBA
  std::optional<BackgroundThrottling> background_throttling;
  std::optional<std::string> window_classname;
  std::optional<std::vector<std::string>> window_effects;
  std::optional<std::string> parent;  // label of the owner window

  bool operator==(const WindowSettings&) const = default;
};

struct ApplicationConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::optional<std::string> security_policy;
  std::optional<std::string> development_url;  // parsed and normalised at build time of the record
  std::optional<std::string> frontend_folder;
  std::vector<std::string> bundle_icons;
  std::map<std::string, nlohmann::json> service_settings;  // service name -> its settings

  bool operator==(const ApplicationConfig&) const = default;
};

}  // namespace kol
