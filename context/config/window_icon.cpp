/*
 * Pairs the generated constant pixels with a 16 by 16 size, since 16 × 16 × 4 bytes is the span's
 * 1024.
 */
#include "context/config/window_icon.h"

namespace kol {

WindowIcon default_window_icon() { return WindowIcon{window_icon_pixels(), 16, 16}; }

}  // namespace kol
