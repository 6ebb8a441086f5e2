#pragma once
#include "framework/gtk/gtk_host.h"
#include "framework/platform.h"

namespace kol::gtk {

// The Platform the portable framework sees. Dialog calls come from workers: each posts the
// dialog to the main loop and waits for the user's answer there.
class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(GtkHost& host) : host_(host) {}

  void post_to_main(std::function<void()> task) override;
  std::optional<std::vector<std::string>> show_open_dialog(const OpenDialogOptions& options) override;
  std::optional<std::string> show_save_dialog(const SaveDialogOptions& options) override;
  std::optional<std::size_t> show_message_dialog(const MessageDialogOptions& options) override;
  Result<void> open_url(const std::string& url) override;
  Result<void> reveal_item_in_dir(const std::string& path) override;

 private:
  GtkWindow* parent() const;
  GtkHost& host_;
};

}  // namespace kol::gtk
