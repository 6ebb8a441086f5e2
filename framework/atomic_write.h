#pragma once
// Saving a file so that a crash at any moment leaves either the complete old or the complete
// new content: the bytes go to a temporary file beside the target, which is flushed to disk
// and then renamed over it. Where that replace would change what the user has, the file is
// written in place instead.
#include <cstdint>
#include <functional>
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

// Asked with the absolute path of the file about to be written, as the opened folder really
// is (no symbolic link left in it); false refuses the write before anything is touched.
using WritePathCheck = std::function<bool(const std::string& real_path)>;

// The new content replaces the old one as a whole. A path that is a symbolic link writes the
// file it points at; the link stays. An existing file keeps its permission bits, owner and
// group. A file with more than one hard link, one that belongs to another user, whose group
// a new file could not get, or in a folder that takes no new file, is written in place
// (the space is reserved first, then the bytes are written over it, cut to length and
// flushed): there a crash can leave a mix. Temporary files that earlier saves of this file
// left behind (killed or crashed) are removed. Only regular files are written. A file that
// may not be written is refused, and on every failure of the replace the old file is left as
// it was and no temporary file remains. The error text is the cause alone; the caller names
// the file.
Result<void> atomic_write(const std::string& path, std::span<const std::uint8_t> data, const WriteOptions& options = {},
                          const WritePathCheck& check = {});

}  // namespace kol
