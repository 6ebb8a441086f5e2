#pragma once
// The process's own arguments as texts: read from the kernel's record on Linux, and the
// Windows splitting rules as a pure function for a Windows backend and for tests.
#include <string>
#include <string_view>
#include <vector>

namespace kol {

// The raw record of the process's command line, read anew on each call (on Linux
// /proc/self/cmdline: the arguments, each ended by a NUL byte). Empty when unreadable.
std::string process_arguments();

// Splits the raw record into arguments, each with its bytes as they are.
std::vector<std::string> split_arguments(std::string_view record);

// Splits the raw record into arguments. Bytes that are not valid UTF-8 become U+FFFD, one per
// offending byte, so an odd argument is still answered and never stops the program.
std::vector<std::string> collect_arguments(std::string_view record);

// Windows command-line splitting. The program path (first argument) ends at the first space
// or tab outside double quotes and knows no escapes. After it: spaces and tabs outside quotes
// separate; a double quote opens or closes a quoted part and is dropped; two double quotes
// inside a quoted part give one; 2n backslashes before a double quote give n backslashes,
// 2n+1 give n backslashes and a literal double quote; other backslashes stay. A pair of
// double quotes with nothing between them is an empty argument. Only ASCII characters steer
// the rules, so the UTF-8 and UTF-16 forms split alike.
std::vector<std::u16string> split_windows_command_line(std::u16string_view line);
std::vector<std::string> split_windows_command_line(std::string_view line);

// UTF-16 as Windows hands it over, to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace kol
