/*
 * Declares the resources manifest: the single command "close", allowed by default through
 * "allow-close".
 */
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

constexpr std::string_view commands[] = {"close"};

constexpr std::string_view default_members[] = {"allow-close"};

}  // namespace

PermissionManifest make_resources_manifest() { return make_rule_manifest(commands, default_members); }

}  // namespace kol
