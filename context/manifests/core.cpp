#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

// The defaults of "core" are those of the nine built-in services together.
constexpr std::string_view default_members[] = {
    "core:path:default",  "core:event:default",     "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default",   "core:tray:default",
};

}  // namespace

PermissionManifest make_core_manifest() {
  PermissionManifest manifest;
  manifest.default_set = make_permission_set("default", default_members);
  return manifest;
}

}  // namespace kol
