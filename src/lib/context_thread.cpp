/*
 * Runs build_application_context on a pthread whose stack size the caller picks, and hands the
 * context back on join. spawn_thread allocates a ContextThread that holds the name and asset
 * table, then starts body on it. body builds the context into result_ and catches any exception,
 * printing it to stderr. join_thread waits for the thread and then moves result_ out. The
 * JoinHandle owns the object, and body uses that object while it runs, so the handle has to be
 * joined before it is dropped.
 */
#include "src/lib/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "framework/stack_overflow_report.h"

namespace kol {

class ContextThread {
 public:
  ContextThread(std::string name, AssetTable table) : name_(std::move(name)), table_(std::move(table)) {}

  static void* body(void* self) {
    auto& thread = *static_cast<ContextThread*>(self);
    // Linux allows thread names of at most 16 bytes including the terminator, so the name is cut
    // to 15 characters. "gen-app-context" is exactly 15 and fits whole.
    pthread_setname_np(pthread_self(), thread.name_.substr(0, 15).c_str());
    // The deep stack is reserved for this thread: an overflow here must be reported too.
    StackOverflowReport overflow_report(thread.name_.c_str());
    try {
      // result_ is filled only when the build returns; after an exception it stays empty, and
      // join_thread passes that on as nullopt.
      thread.result_.emplace(build_application_context(std::move(thread.table_)));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "thread '%s' failed: %s\n", thread.name_.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "thread '%s' failed\n", thread.name_.c_str());
    }
    return nullptr;
  }

  pthread_t id{};
  std::string name_;
  AssetTable table_;
  std::optional<ApplicationContext> result_;
};

// Defined here because ContextThread is incomplete in the header, where JoinHandle's deleter is
// declared.
void ContextThreadDeleter::operator()(ContextThread* thread) const { delete thread; }

ThreadDescription set_thread_name(ThreadDescription description, std::string name) {
  description.name = std::move(name);
  return description;
}

Result<JoinHandle> spawn_thread(const ThreadDescription& description, AssetTable table) {
  JoinHandle thread(new ContextThread(description.name, std::move(table)));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int error = pthread_attr_setstacksize(&attr, description.stack_size);
  // The thread is created only if the attribute accepted the size; both calls return an error
  // number rather than setting errno.
  if (error == 0) error = pthread_create(&thread->id, &attr, &ContextThread::body, thread.get());
  pthread_attr_destroy(&attr);
  // For example EINVAL gives its strerror text plus " (os error 22)". The unstarted ContextThread
  // is freed with the returned handle.
  if (error != 0) return make_error(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
  return thread;
}

std::optional<ApplicationContext> join_thread(JoinHandle handle) {
  // The join orders body's write of result_ before this read.
  pthread_join(handle->id, nullptr);
  return std::move(handle->result_);
}

}  // namespace kol
