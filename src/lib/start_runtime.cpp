#include "src/lib/start_runtime.h"

#include <cstdio>
#include <exception>

#include "base/fatal_error.h"
#include "framework/stack_overflow_report.h"
#include "src/lib/run.h"

namespace kol {

namespace {

void program_main() { run(); }

}  // namespace

int start_runtime(ProgramMain main_function, int, char**) {
  // The report's name only: naming the operating system's main thread renames the process.
  install_stack_overflow_handler();
  StackOverflowReport overflow_report("main");
  int status = 0;
  try {
    main_function();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kolvane: %s\n", e.what());
    status = 101;
  } catch (...) {
    std::fprintf(stderr, "kolvane: fatal error\n");
    status = 101;
  }
  std::fflush(nullptr);
  return status;
}

int process_entry(int argc, char** argv) { return start_runtime(program_main, argc, argv); }

}  // namespace kol
