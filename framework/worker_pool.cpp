/*
 * Runs submitted tasks on threads started in the constructor. Each thread holds a
 * StackOverflowReport and takes tasks from the shared queue under the lock. The destructor sets
 * stopping_ and joins the threads, which first empty the queue.
 */
#include "framework/worker_pool.h"

#include "framework/stack_overflow_report.h"

namespace kol {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      // The report lives for the thread's whole run, as the overflow handler needs.
      StackOverflowReport overflow_report("worker");
      work();
    });
  }
}

// stopping_ is set under the lock so that a worker cannot check the predicate and then miss the
// wakeup.
WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(lock_);
    tasks_.push_back(std::move(task));
  }
  // The lock is already released, so the woken worker does not block on it at once.
  ready_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(lock_);
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Returns only on an empty queue, so tasks queued before stopping still run.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Tasks catch their own failures; one that throws anyway must not take the pool down.
    try {
      task();
    } catch (...) {
    }
  }
}

}  // namespace kol
