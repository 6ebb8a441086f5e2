#include "framework/stack_overflow_report.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kol {

namespace {

constexpr std::size_t alternate_stack_size = 64 * 1024;
// Room below the guard page for a frame large enough to step over it.
constexpr std::size_t overflow_slack = 64 * 1024;

// Read by the signal handler, so set up ahead and plain data only: nothing the handler does
// may allocate or lock.
struct ThreadStack {
  char name[64];
  std::uintptr_t overflow_low;
  std::uintptr_t overflow_high;
};
thread_local ThreadStack this_thread{};

void write_stderr(const char* text) {
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void on_segfault(int signal, siginfo_t* info, void*) {
  auto fault = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (this_thread.overflow_high && fault >= this_thread.overflow_low && fault < this_thread.overflow_high) {
    write_stderr("\nthread '");
    write_stderr(this_thread.name);
    write_stderr("' has overflowed its stack\nfatal runtime error: stack overflow\n");
    signal = SIGABRT;
  }
  // Any other fault ends the process as it would without this handler.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigaction(SIGSEGV, &fallback, nullptr);
  sigaction(SIGABRT, &fallback, nullptr);
  raise(signal);
}

}  // namespace

void install_stack_overflow_handler() {
  struct sigaction action = {};
  action.sa_sigaction = on_segfault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
}

StackOverflowReport::StackOverflowReport(const char* name) {
  std::strncpy(this_thread.name, name, sizeof this_thread.name - 1);
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* base = nullptr;
    std::size_t size = 0, guard = 0;
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    // The stack grows down: an overflow faults just below its lowest usable address, in the
    // guard page of a thread we started or below the size limit of the main thread's stack.
    auto low = reinterpret_cast<std::uintptr_t>(base);
    std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    this_thread.overflow_low = low - (guard > page ? guard : page) - overflow_slack;
    this_thread.overflow_high = low;
  }
  // The handler cannot run on the stack that just overflowed.
  void* memory = mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack = {};
  stack.ss_sp = memory;
  stack.ss_size = alternate_stack_size;
  if (sigaltstack(&stack, nullptr) == 0) {
    alternate_stack_ = memory;
  } else {
    munmap(memory, alternate_stack_size);
  }
}

StackOverflowReport::~StackOverflowReport() {
  this_thread = ThreadStack{};
  if (!alternate_stack_) return;
  stack_t off = {};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  munmap(alternate_stack_, alternate_stack_size);
}

}  // namespace kol
