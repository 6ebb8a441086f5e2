#pragma once
// The one exception type of the fatal path: it travels up to the process start, which
// prints it and ends the process with status 101.
#include <stdexcept>
#include <string>

namespace kol {

class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises a FatalError whose message is the text, ": " and the error.
[[noreturn]] inline void fail_with_error(const std::string& message, const std::string& error) {
  throw FatalError(message + ": " + error);
}

}  // namespace kol
