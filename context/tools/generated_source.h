#pragma once
// What every build-time generator here shares: C++ literals, writing the generated file and
// the frame of its main function.
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kol::tools {

// A C++ string literal of exactly these bytes.
std::string cpp_string_literal(std::string_view bytes);

// Writes the text through a temporary file and a rename, so that an interrupted build never
// leaves a half-written source behind. Throws std::runtime_error naming the file.
void write_generated_file(const std::filesystem::path& target, const std::string& text);

// The generator's main: checks that there are exactly as many operands as the usage names
// (each as "<...>"), runs the body on them and turns an exception into "<tool>: error: ..." and status 1.
int run_generator(int argc, char** argv, std::string_view usage,
                  const std::function<void(std::span<char* const> operands)>& body);

}  // namespace kol::tools
