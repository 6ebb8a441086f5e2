/*
 * Reads the process's own command line from /proc/self/cmdline and splits it on NUL bytes,
 * optionally repairing invalid UTF-8. It also offers Windows-style splitting and UTF-16 to UTF-8
 * conversion as pure functions. split_windows is a template, so the UTF-8 and UTF-16 overloads
 * share one rule set. It reads the program path with simple quote toggling first, then the
 * remaining arguments with backslash and quote rules.
 */
#include "framework/command_line.h"

#include <glib.h>

#include <fstream>
#include <iterator>

#include "framework/text_encoding.h"

namespace kol {

std::string process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> split_arguments(std::string_view record) {
  std::vector<std::string> arguments;
  while (!record.empty()) {
    std::size_t end = record.find('\0');
    if (end == std::string_view::npos) end = record.size();
    arguments.emplace_back(record.substr(0, end));
    // A last argument without a NUL is consumed whole; a trailing NUL adds no empty argument
    // because the loop stops on empty input, so "a\0b\0" gives two arguments.
    record.remove_prefix(end == record.size() ? end : end + 1);
  }
  return arguments;
}

std::vector<std::string> collect_arguments(std::string_view record) {
  std::vector<std::string> arguments = split_arguments(record);
  for (auto& argument : arguments) argument = valid_utf8(argument);
  return arguments;
}

namespace {

template <class Char>
std::vector<std::basic_string<Char>> split_windows(std::basic_string_view<Char> line) {
  using String = std::basic_string<Char>;
  const Char space = ' ', tab = '\t', quote = '"', backslash = '\\';
  std::vector<String> arguments;
  std::size_t i = 0;
  const std::size_t n = line.size();
  if (n == 0) return arguments;

  // The program path: quotes toggle and are dropped, backslashes are plain characters.
  String program;
  bool quoted = false;
  for (; i < n; ++i) {
    Char c = line[i];
    if (c == quote) {
      quoted = !quoted;
    } else if ((c == space || c == tab) && !quoted) {
      break;
    } else {
      program.push_back(c);
    }
  }
  arguments.push_back(std::move(program));

  String current;
  bool in_argument = false;  // a quote alone makes an (empty) argument
  quoted = false;
  // Backslashes are held back until the next character shows whether they precede a quote.
  std::size_t backslashes = 0;
  auto flush_backslashes = [&] {
    current.append(backslashes, backslash);
    backslashes = 0;
  };
  for (; i < n; ++i) {
    Char c = line[i];
    if (c == backslash) {
      ++backslashes;
      in_argument = true;
    } else if (c == quote) {
      // Example: three backslashes then a quote keep 3/2 = 1 backslash, and the odd count makes
      // the quote literal.
      current.append(backslashes / 2, backslash);
      bool escaped = backslashes % 2 == 1;
      backslashes = 0;
      in_argument = true;
      if (escaped) {
        current.push_back(quote);
      } else if (quoted && i + 1 < n && line[i + 1] == quote) {
        current.push_back(quote);
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if ((c == space || c == tab) && !quoted) {
      // Backslashes not followed by a quote are kept as they are.
      flush_backslashes();
      if (in_argument) arguments.push_back(std::move(current));
      current.clear();
      in_argument = false;
    } else {
      flush_backslashes();
      current.push_back(c);
      in_argument = true;
    }
  }
  flush_backslashes();
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

void append_utf8(std::string& out, gunichar character) {
  // Six bytes covers the longest sequence g_unichar_to_utf8 writes.
  char bytes[6];
  out.append(bytes, g_unichar_to_utf8(character, bytes));
}

}  // namespace

std::vector<std::u16string> split_windows_command_line(std::u16string_view line) { return split_windows(line); }

std::vector<std::string> split_windows_command_line(std::string_view line) { return split_windows(line); }

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    // Example: D83D DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace kol
