#pragma once
// The thread that builds the application context, with a stack of its own size.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "context/application_context.h"

namespace kol {

struct ThreadDescription {
  std::string name;
  std::size_t stack_size = 0;
};

ThreadDescription set_thread_name(ThreadDescription description, std::string name);

class ContextThread;
struct ContextThreadDeleter {
  void operator()(ContextThread* thread) const;
};
using JoinHandle = std::unique_ptr<ContextThread, ContextThreadDeleter>;

// Starts `build_application_context(table)` on a new thread; the error is the OS's.
Result<JoinHandle> spawn_thread(const ThreadDescription& description, AssetTable table);
// The context, or nothing when the body ended with a fatal error (already reported).
std::optional<ApplicationContext> join_thread(JoinHandle handle);

// The stack the context build gets: large, since the build is one long routine.
extern const std::size_t context_thread_stack_size;

}  // namespace kol
