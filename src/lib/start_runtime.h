#pragma once
// The process's start around `main`: the main thread's name, the stack-overflow report, the
// allocation-failure report, and the mapping of a fatal error to exit status 101.
namespace kol {

using ProgramMain = void (*)();

int process_entry(int argc, char** argv);
int start_runtime(ProgramMain program_main, int argc, char** argv);

}  // namespace kol
