// The system's random generator answering with fixed bytes, so that an end-to-end test knows the
// invoke key ("kolvane-test-key" in Z85: yJ13jvqYTdBy/JneO!{y) and can hold it where the page
// never would. Requests of other sizes still reach the kernel.
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  static constexpr char known[] = "kolvane-test-key";
  if (length == sizeof known - 1) {
    std::memcpy(buffer, known, length);
    return ssize_t(length);
  }
  return syscall(SYS_getrandom, buffer, length, flags);
}
