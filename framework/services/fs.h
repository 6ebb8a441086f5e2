#pragma once
// The file-system service "fs": folder listings, reading a file's bytes and saving a file,
// each path checked against the FileScope first.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/atomic_write.h"
#include "framework/command.h"
#include "framework/file_scope.h"
#include "framework/plugin.h"
#include "framework/result.h"

namespace kol {

// Its setup step manages an empty FileScope in the application; a dropped file joins the
// scope alone, a dropped folder with everything below it.
Plugin new_file_system_plugin();

// The service's commands ("read_dir", "read_text_file", "write_text_file") without the
// application around them. Absent: the name is none of them.
std::optional<CommandReply> run_file_system_command(FileScope& scope, const InvokeMessage& message);
bool is_file_system_command(std::string_view command);

void admit_dropped_paths(FileScope& scope, const std::vector<std::string>& paths);

// Strict: a "%" not followed by two hexadecimal digits, or an encoded NUL, is an error.
Result<std::string> percent_decode(std::string_view text);

// The "options" header of "write_text_file". Absent, empty or null: the defaults.
Result<WriteOptions> parse_write_options(const std::string* header);

}  // namespace kol
