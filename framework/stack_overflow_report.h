#pragma once
// The report of a stack overflow, "thread 'NAME' has overflowed its stack", after which the
// process aborts. The signal handler is the process's; the alternate stack it runs on, the
// thread's name and its stack's limits are each thread's own, so every thread the program
// starts holds a StackOverflowReport for as long as it runs.
namespace kol {

// Once, before any thread holds a report.
void install_stack_overflow_handler();

class StackOverflowReport {
 public:
  // `name` is the thread's name in the report; it need not be the operating system's name
  // for the thread (naming the main thread renames the process).
  explicit StackOverflowReport(const char* name);
  ~StackOverflowReport();
  StackOverflowReport(const StackOverflowReport&) = delete;
  StackOverflowReport& operator=(const StackOverflowReport&) = delete;

 private:
  void* alternate_stack_ = nullptr;
};

}  // namespace kol
