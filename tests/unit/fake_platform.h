#pragma once
// The platform boundary for service tests: records what a service asks of the platform and
// answers with canned choices, as a user at the dialogs would. Plus an Application to run
// service commands in and a way to call one and read its reply.
#include <optional>
#include <string>
#include <vector>

#include "context/application_context.h"
#include "framework/application.h"
#include "framework/command.h"
#include "framework/plugin.h"

namespace kol::testing {

class FakePlatform : public Platform {
 public:
  // Canned answers.
  std::optional<std::vector<std::string>> open_choice;
  std::optional<std::string> save_choice;
  Result<void> open_url_result;
  Result<void> reveal_result;
  std::optional<std::size_t> message_choice;

  // What was asked.
  std::vector<OpenDialogOptions> open_calls;
  std::vector<SaveDialogOptions> save_calls;
  std::vector<MessageDialogOptions> message_calls;
  std::vector<std::string> opened_urls;
  std::vector<std::string> revealed_paths;

  bool asked_anything() const {
    return !open_calls.empty() || !save_calls.empty() || !message_calls.empty() || !opened_urls.empty() ||
           !revealed_paths.empty();
  }

  void post_to_main(std::function<void()> task) override { task(); }
  std::optional<std::vector<std::string>> show_open_dialog(const OpenDialogOptions& options) override {
    open_calls.push_back(options);
    return open_choice;
  }
  std::optional<std::string> show_save_dialog(const SaveDialogOptions& options) override {
    save_calls.push_back(options);
    return save_choice;
  }
  std::optional<std::size_t> show_message_dialog(const MessageDialogOptions& options) override {
    message_calls.push_back(options);
    return message_choice;
  }
  Result<void> open_url(const std::string& url) override {
    opened_urls.push_back(url);
    return open_url_result;
  }
  Result<void> reveal_item_in_dir(const std::string& path) override {
    revealed_paths.push_back(path);
    return reveal_result;
  }
};

// What a handler did with one request.
struct HandledCommand {
  bool handled = false;
  std::optional<CommandReply> reply;

  bool is_error() const { return reply && reply->is_error; }
  std::string error() const { return is_error() ? reply->error_text() : std::string(); }
  Json value() const { return reply && !reply->is_error ? std::get<Json>(reply->value) : Json("<no value>"); }
};

inline HandledCommand call_service(const Plugin& plugin, Application& app, std::string command, Payload payload) {
  auto result = std::make_shared<HandledCommand>();
  // A copy of the channel outlives the request, as the dispatch's does, so a handler that
  // declines leaves it unsettled instead of triggering its last-copy answer.
  ReplyChannel channel([result](CommandReply reply) { result->reply = std::move(reply); });
  CommandRequest request{InvokeMessage{std::move(command), std::move(payload), {}, WebviewRef{"main", "main", &app}},
                         channel, std::nullopt};
  result->handled = plugin.command_handler(std::move(request));
  return *result;
}

// The program's real context, so services see the real grants and scopes.
inline ApplicationContext service_test_context() { return build_application_context(AssetTable{}); }

}  // namespace kol::testing
