#pragma once
// The permission manifests of the platform services, one maker per manifest, and the map
// that holds all thirteen.
#include "context/permissions/permission_manifest.h"

namespace kol {

PermissionManifest make_core_manifest();
PermissionManifest make_app_manifest();
PermissionManifest make_event_manifest();
PermissionManifest make_image_manifest();
PermissionManifest make_menu_manifest();
PermissionManifest make_path_manifest();
PermissionManifest make_resources_manifest();
PermissionManifest make_tray_manifest();
PermissionManifest make_webview_manifest();
PermissionManifest make_window_manifest();
PermissionManifest make_dialog_manifest();
PermissionManifest make_fs_manifest();
PermissionManifest make_opener_manifest();

// The thirteen manifests, each made just before it is inserted, in the byte order of their keys.
ManifestMap make_manifest_map();

}  // namespace kol
