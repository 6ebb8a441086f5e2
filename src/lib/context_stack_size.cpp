/*
 * Defines the context thread's stack size as 8 MiB (8 × 1024 × 1024 bytes), with external linkage.
 */
#include <cstddef>

namespace kol {

extern const std::size_t context_thread_stack_size;
const std::size_t context_thread_stack_size = 8 * 1024 * 1024;

}  // namespace kol
