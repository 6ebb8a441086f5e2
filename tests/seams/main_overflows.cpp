// The program's start with a main that overflows the main thread's stack.
#include "src/lib/start_runtime.h"
#include "tests/seams/overflow_stack.h"

namespace {

void overflowing_main() { kol::seams::overflow_stack(); }

}  // namespace

int main(int argc, char** argv) { return kol::start_runtime(overflowing_main, argc, argv); }
