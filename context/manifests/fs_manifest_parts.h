#pragma once
// The two halves of the file-system manifest: its permissions and its permission sets.
#include "context/permissions/permission_manifest.h"

namespace kol {

OrderedMap<PermissionEntry> make_fs_permissions();
OrderedMap<PermissionSet> make_fs_permission_sets();

}  // namespace kol
