/*
 * Declares the path service's manifest: eight commands under the naming rule, with a default set
 * that allows every one of them.
 */
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

constexpr std::string_view commands[] = {"basename", "dirname",   "extname", "is_absolute",
                                         "join",     "normalize", "resolve", "resolve_directory"};

// Members keep the order written here, not the order of the command table.
constexpr std::string_view default_members[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute",
};

}  // namespace

PermissionManifest make_path_manifest() { return make_rule_manifest(commands, default_members); }

}  // namespace kol
