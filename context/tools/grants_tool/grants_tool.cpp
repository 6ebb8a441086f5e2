// Build-time generator of the capability grants:
//   kol_grants_tool <capability.json> <output.cpp>
// Resolves the capability against the program's permission manifests and writes the result
// as the constant tables of context/grants/grant_tables.h. Any failure stops the build with a
// message.
#include "context/manifests/manifests.h"
#include "context/tools/generated_source.h"
#include "context/tools/grants_tool/capability.h"
#include "context/tools/grants_tool/grant_tables_source.h"
#include "context/tools/grants_tool/resolve_capability.h"

int main(int argc, char** argv) {
  using namespace kol::grants_tool;
  return kol::tools::run_generator(argc, argv, "<capability.json> <output.cpp>", [](auto operands) {
    const Capability capability = read_capability(operands[0]);
    const CapabilityGrants grants = resolve_capability(kol::make_manifest_map(), capability);
    kol::tools::write_generated_file(operands[1], grant_tables_source_text(grants));
  });
}
