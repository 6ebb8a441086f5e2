/*
 * A fixed set of threads serving one first-in first-out task queue, guarded by one mutex and
 * condition variable.
 */
#pragma once
// A fixed set of worker threads for service commands.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kol {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);

 private:
  void work();

  // Guards tasks_ and stopping_.
  std::mutex lock_;
  // Signalled on each submit and once for all workers when stopping.
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  // Declared last, so the queue and lock exist before any thread starts.
  std::vector<std::thread> threads_;
};

}  // namespace kol
