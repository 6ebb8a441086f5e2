#include "src/lib/start_runtime.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/fatal_error.h"
#include "src/lib/run.h"

namespace kol {

namespace {

void write_stderr(const char* text) {
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Runs on its own small stack, so it can still report when the thread's stack is exhausted.
void on_segfault(int signal, siginfo_t* info, void*) {
  pthread_attr_t attr;
  void* stack_base = nullptr;
  size_t stack_size = 0, guard = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &stack_base, &stack_size);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
  }
  auto fault = reinterpret_cast<char*>(info->si_addr);
  auto low = static_cast<char*>(stack_base);
  // A fault within a page or so below the stack's low end is an overflow, not a stray pointer.
  std::size_t margin = guard > 0 ? guard : 4096;
  if (stack_base && fault < low && fault >= low - margin - 65536) {
    char name[32] = "unknown";
    pthread_getname_np(pthread_self(), name, sizeof name);
    write_stderr("\nthread '");
    write_stderr(name);
    write_stderr("' has overflowed its stack\nfatal runtime error: stack overflow\n");
    signal = SIGABRT;
  }
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigaction(SIGSEGV, &fallback, nullptr);
  raise(signal);
}

void install_stack_overflow_report() {
  static char alternate_stack[64 * 1024];
  stack_t stack = {};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction action = {};
  action.sa_sigaction = on_segfault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
}

void program_main() { run(); }

}  // namespace

int start_runtime(ProgramMain main_function, int, char**) {
  pthread_setname_np(pthread_self(), "main");
  install_stack_overflow_report();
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
