#pragma once
#include <cstdint>
#include <span>

namespace kol {

// 16×16 straight-alpha RGBA pixels, rows top to bottom; refers to constant data.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const WindowIcon& other) const {
    return width == other.width && height == other.height && rgba.data() == other.rgba.data() &&
           rgba.size() == other.rgba.size();
  }
};

// The icon of every window that sets none of its own: the 16-pixel image of the program's icon.
WindowIcon default_window_icon();

// The constant pixels behind it, generated at build time by icons/generate_icons.py.
std::span<const std::uint8_t, 1024> window_icon_pixels();

}  // namespace kol
