// Replaces the program's stack size with one no system can reserve.
#include <cstddef>

namespace kol {

extern const std::size_t context_thread_stack_size;
const std::size_t context_thread_stack_size = std::size_t(1) << 46;

}  // namespace kol
