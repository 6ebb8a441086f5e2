#include <glib.h>

#include "framework/gtk/gtk_host.h"

namespace kol::gtk {

namespace {

// A GPU the web view can render with shows up as a DRM render node. Without one, WebKit
// composites through Mesa's software GL (llvmpipe), which costs more CPU per frame than
// painting without compositing at all.
bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    if (g_str_has_prefix(name, "renderD")) found = true;
  g_dir_close(dir);
  return found;
}

}  // namespace

void apply_hardware_acceleration_policy(WebKitSettings* settings) {
  if (!has_render_node())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace kol::gtk
