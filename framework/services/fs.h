#pragma once
// The file-system service "fs": folder listings, reading a file's bytes and saving a file,
// each path checked against the FileScope first by name and again on what was really opened.
// Only regular files and folders are read or written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "context/permissions/scope_object.h"
#include "framework/atomic_write.h"
#include "framework/command.h"
#include "framework/file_scope.h"
#include "framework/plugin.h"

namespace kol {

// read_text_file refuses larger files: the page holds a document several times over (bytes,
// text, editor state), and far below this the rich-text view is slow already.
constexpr std::uint64_t max_text_file_size = std::uint64_t(64) << 20;

// Its setup step manages an empty FileScope in the application; a dropped file joins the
// scope alone, a dropped folder with everything below it.
Plugin new_file_system_plugin();

// Paths the capability grants give the service (their "path" patterns, resolved). They admit
// beside the FileScope; a denied one is refused whatever admits it.
struct GrantedPaths {
  std::vector<FileScope::Entry> allow;
  std::vector<FileScope::Entry> deny;
};

// A grant's scope object {"path": pattern}, base-directory variable expanded. Absent: no
// text "path", or a variable this system has no folder for.
std::optional<FileScope::Entry> granted_path_entry(const ScopeObject& object, std::string_view identifier);

// The service's commands ("read_dir", "read_text_file", "write_text_file") without the
// application around them. Absent: the name is none of them.
std::optional<CommandReply> run_file_system_command(const FileScope& scope, const InvokeMessage& message,
                                                    const GrantedPaths& granted = {});

void admit_dropped_paths(FileScope& scope, const std::vector<std::string>& paths);

namespace seams {
// Runs between the scope check of a path by name and its open. It does nothing; a test build
// replaces it to change the file system right there.
void after_scope_check(const std::string& resolved);
}  // namespace seams

}  // namespace kol
