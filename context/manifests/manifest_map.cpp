/*
 * Builds the map of all thirteen permission manifests, keyed by service. The built-in services sit
 * under "core:", and dialog, file-system and opener use plain names.
 */
#include "context/manifests/manifests.h"

namespace kol {

ManifestMap make_manifest_map() {
  ManifestMap manifests;
  // Every key is new, so nothing is given back.
  insert_manifest(manifests, "core", make_core_manifest());
  // "core" holds only a default set that names the nine core defaults, so each of those services
  // also needs its own entry here.
  insert_manifest(manifests, "core:app", make_app_manifest());
  insert_manifest(manifests, "core:event", make_event_manifest());
  insert_manifest(manifests, "core:image", make_image_manifest());
  insert_manifest(manifests, "core:menu", make_menu_manifest());
  insert_manifest(manifests, "core:path", make_path_manifest());
  insert_manifest(manifests, "core:resources", make_resources_manifest());
  insert_manifest(manifests, "core:tray", make_tray_manifest());
  insert_manifest(manifests, "core:webview", make_webview_manifest());
  insert_manifest(manifests, "core:window", make_window_manifest());
  insert_manifest(manifests, "dialog", make_dialog_manifest());
  // The file-system manifest is the one put together from two files, its permissions and its
  // permission sets.
  insert_manifest(manifests, "fs", make_fs_manifest());
  insert_manifest(manifests, "opener", make_opener_manifest());
  return manifests;
}

}  // namespace kol
