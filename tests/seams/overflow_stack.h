#pragma once
// Recurses until the calling thread's stack is exhausted.
namespace kol::seams {

// Never matches the depth: it only keeps the compiler from seeing an endless recursion.
inline volatile int never = -1;

inline int overflow_stack(int depth = 0) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == never) return 0;
  return overflow_stack(depth + 1) + frame[0];
}

}  // namespace kol::seams
