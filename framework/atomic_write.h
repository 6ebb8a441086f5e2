#pragma once
// Writing a file so that a crash at any moment leaves either the complete old or the complete
// new content: the bytes go to a temporary file beside the target, which is flushed to disk
// and then renamed over it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"

namespace kol {

struct WriteOptions {
  // Appending writes in place: the existing bytes are never touched, so a crash can cut
  // only the appended part.
  bool append = false;
  bool create = true;       // create the file when it is missing
  bool create_new = false;  // fail when the file exists already
  // Permission bits of a file that is created (the umask applies); an existing file keeps
  // its own.
  std::optional<unsigned> mode = std::nullopt;
};

// The new content replaces the old one as a whole. A path that is a symbolic link writes the
// file it points at; the link stays. An existing file keeps its permission bits (and, where
// the process may, its owner and group). A file that may not be written, or whose folder
// takes no new file, is refused, and on every failure the old file is left as it was and no
// temporary file remains. The error text is the cause alone; the caller names the file.
Result<void> atomic_write(const std::string& path, std::span<const std::uint8_t> data,
                          const WriteOptions& options = {});

}  // namespace kol
