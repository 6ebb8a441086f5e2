/*
 * Lets worker threads use GTK dialogs and launchers. Each call posts its work to the main loop
 * through wait_on_main and blocks on a future until that work hands its answer to `done`. The
 * dialogs answer later, from their response handlers; open_url and reveal_item_in_dir answer
 * inside the posted task itself. Because posting never runs the task inline, a call made on the
 * main loop's own thread would wait forever in future.get().
 */
#include "framework/gtk/gtk_platform.h"

#include <future>

#include "framework/gtk/main_loop.h"
#include "framework/gtk/native_dialogs.h"

namespace kol::gtk {

namespace {

// Runs `start` on the main loop and waits for the value it eventually hands to `done`.
template <class T, class Start>
T wait_on_main(Start start) {
  // std::promise is move-only, but std::function needs copyable callables, so the promise is
  // shared. This keeps both lambdas copyable and the promise alive until set_value.
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  post_to_main_loop(
      [promise, start]() mutable { start([promise](T value) { promise->set_value(std::move(value)); }); });
  return future.get();
}

}  // namespace

// nullptr while the main window is not yet made or already destroyed, so dialogs then open without
// a parent. It is read inside the posted task, on the main thread.
GtkWindow* GtkPlatform::parent() const { return host_.main_window ? GTK_WINDOW(host_.main_window) : nullptr; }

void GtkPlatform::post_to_main(std::function<void()> task) { post_to_main_loop(std::move(task)); }

std::optional<std::vector<std::string>> GtkPlatform::show_open_dialog(const OpenDialogOptions& options) {
  using Answer = std::optional<std::vector<std::string>>;
  return wait_on_main<Answer>([this, options](auto done) { show_open_dialog_async(parent(), options, done); });
}

std::optional<std::string> GtkPlatform::show_save_dialog(const SaveDialogOptions& options) {
  using Answer = std::optional<std::string>;
  return wait_on_main<Answer>([this, options](auto done) { show_save_dialog_async(parent(), options, done); });
}

std::optional<std::size_t> GtkPlatform::show_message_dialog(const MessageDialogOptions& options) {
  using Answer = std::optional<std::size_t>;
  return wait_on_main<Answer>([this, options](auto done) { show_message_dialog_async(parent(), options, done); });
}

Result<void> GtkPlatform::open_url(const std::string& url) {
  return wait_on_main<Result<void>>([url](auto done) { done(open_url_with_default_handler(url)); });
}

Result<void> GtkPlatform::reveal_item_in_dir(const std::string& path) {
  return wait_on_main<Result<void>>([path](auto done) { done(reveal_in_file_manager(path)); });
}

}  // namespace kol::gtk
