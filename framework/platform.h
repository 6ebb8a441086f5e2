#pragma once
// What the portable framework asks of the platform backend. framework/gtk implements it;
// a Windows backend would be a sibling.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace kol {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "md"
};

struct OpenDialogOptions {
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
  std::optional<std::string> default_path;
  bool directory = false;
  bool multiple = false;
};

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
  std::optional<std::string> default_path;
};

enum class MessageKind { info, warning, error };

struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::info;
  std::optional<std::string> ok_label;
  // When given, the box shows these buttons instead of the OK button and answers which one
  // was chosen.
  std::vector<std::string> buttons;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Thread-safe: runs the task on the main loop soon. Tasks posted after the loop ended are
  // dropped.
  virtual void post_to_main(std::function<void()> task) = 0;

  // Called from a worker thread: each blocks until the user answers. The dialog is set up on
  // the main thread, owned by the window "main". Absent: cancelled.
  virtual std::optional<std::vector<std::string>> show_open_dialog(const OpenDialogOptions& options) = 0;
  virtual std::optional<std::string> show_save_dialog(const SaveDialogOptions& options) = 0;
  // The index of the button chosen; absent when the box was closed without one (Escape).
  virtual std::optional<std::size_t> show_message_dialog(const MessageDialogOptions& options) = 0;

  // The system's default handler for a URL, and the file manager at a path's folder.
  virtual Result<void> open_url(const std::string& url) = 0;
  virtual Result<void> reveal_item_in_dir(const std::string& path) = 0;
};

}  // namespace kol
