/*
 * Makes the "core:event" manifest, whose default set allows all four commands: emit, emit_to,
 * listen and unlisten.
 */
#include "context/manifests/manifests.h"
#include "context/manifests/naming_rule.h"

namespace kol {

namespace {

constexpr std::string_view commands[] = {"emit", "emit_to", "listen", "unlisten"};

constexpr std::string_view default_members[] = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

}  // namespace

PermissionManifest make_event_manifest() { return make_rule_manifest(commands, default_members); }

}  // namespace kol
