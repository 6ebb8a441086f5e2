/*
 * Makes the "core:image" manifest, whose default set names an allow permission for each of its
 * five commands, with dashes where the commands have underscores.
 */
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

constexpr std::string_view commands[] = {"from_bytes", "from_path", "new", "rgba", "size"};

constexpr std::string_view default_members[] = {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                                "allow-size"};

}  // namespace

PermissionManifest make_image_manifest() { return make_rule_manifest(commands, default_members); }

}  // namespace kol
