/*
 * Provides helpers shared by the build-time generators. cpp_string_literal escapes bytes into a
 * literal, and write_generated_file replaces a target through a ".tmp" sibling and a rename.
 * run_generator checks the operand count against the usage text, runs the body, and maps the
 * outcome to exit status 0, 1 or 2.
 */
#include "context/tools/generated_source.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace kol::tools {

// Octal escapes cannot run into the next character the way hex escapes do; "?" is escaped
// against trigraphs.
std::string cpp_string_literal(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    // Escapes quotes, backslashes, "?", control bytes and every byte from 0x7f up. For example, a
    // newline becomes \012 and a quote becomes \042.
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7f) {
      char escape[5];
      // The buffer of five fits a backslash, three octal digits (at most 377 for one byte) and the
      // terminator.
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void write_generated_file(const std::filesystem::path& target, const std::string& text) {
  // Missing directories are created first, and a failure here throws std::filesystem's own error.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  const std::filesystem::path temporary = target.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // The check comes after close, so a failed final flush also counts as a write error.
    if (!out) throw std::runtime_error("cannot write '" + temporary.string() + "'");
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) throw std::runtime_error("cannot replace '" + target.string() + "': " + error.message());
}

int run_generator(int argc, char** argv, std::string_view usage,
                  const std::function<void(std::span<char* const> operands)>& body) {
  const std::string tool = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "generator";
  std::size_t expected = 0;
  // Counts the '<' characters, so "<capability.json> <output.cpp>" expects two operands.
  for (char c : usage) expected += c == '<';
  if (argc < 1 || static_cast<std::size_t>(argc - 1) != expected) {
    std::fprintf(stderr, "usage: %s %.*s\n", tool.c_str(), static_cast<int>(usage.size()), usage.data());
    // A wrong operand count gives status 2 without running the body.
    return 2;
  }
  try {
    // The operands exclude argv[0]. Only std::exception is caught and turned into status 1.
    body(std::span<char* const>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: error: %s\n", tool.c_str(), error.what());
    return 1;
  }
  return 0;
}

}  // namespace kol::tools
