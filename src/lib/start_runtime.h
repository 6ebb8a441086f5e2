#pragma once
// The process's start around `main`: the stack-overflow report, which calls the main thread
// "main", the allocation-failure report, and the mapping of a fatal error to exit status 101.
namespace kol {

using ProgramMain = void (*)();

int process_entry(int argc, char** argv);
int start_runtime(ProgramMain program_main, int argc, char** argv);

}  // namespace kol
