// Replaces the context build with one that overflows the context creation thread's stack.
#include <cstdlib>

#include "context/application_context.h"
#include "tests/seams/overflow_stack.h"

namespace kol {

ApplicationContext build_application_context(AssetTable) {
  seams::overflow_stack();
  std::abort();
}

}  // namespace kol
