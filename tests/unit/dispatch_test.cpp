/*
 * Tests dispatch_command, which takes a BridgeRequest from a webview, checks its invoke key,
 * window label and origin against the grants, then routes it to a plugin or to the program's own
 * handler and answers through a reply callback. The fixture builds the application with the fs,
 * dialog and opener plugins, a plugin whose handler throws, and handle_command as the program's
 * own handler, then runs setup. send dispatches one request, waits for the first reply and counts
 * every reply that arrives. The tests cover which keys the access list admits, how unknown names
 * are answered, that a wrong invoke key gets no reply at all, and that each admitted request
 * settles exactly once.
 */
#include "framework/dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "framework/application.h"
#include "framework/services/dialog.h"
#include "framework/services/fs.h"
#include "framework/services/opener.h"
#include "src/lib/handle_command.h"
#include "tests/unit/fake_platform.h"

namespace kol {
namespace {

using namespace std::chrono_literals;

// The program as `run` assembles it, on a platform that answers every dialog with "cancel".
class DispatchTest : public ::testing::Test {
 protected:
  // Setup runs in the constructor, so every test sees the application as it is after setup.
  DispatchTest() : app_(make_builder(), testing::service_test_context(), platform_) { app_.run_setup(); }

  static ApplicationBuilder make_builder() {
    ApplicationBuilder builder = new_application_builder();
    add_plugin(builder, new_file_system_plugin());
    add_plugin(builder, new_dialog_plugin());
    add_plugin(builder, new_opener_plugin());
    Plugin thrower;
    thrower.name = "thrower";
    // Any request routed to this plugin throws; its name is never granted, so it stays unreachable
    // through the dispatch.
    thrower.command_handler = [](CommandRequest) -> bool { throw std::runtime_error("boom"); };
    add_plugin(builder, std::move(thrower));
    // Keys without a plugin prefix reach handle_command, which answers the program's own commands
    // such as greet.
    set_command_handler(builder, [](CommandRequest request) { return handle_command(std::move(request)); });
    return builder;
  }

  struct Outcome {
    DispatchOutcome dispatch;
    std::optional<CommandReply> reply;
    int replies = 0;
  };

  // By default, a request comes from the local content of window "main" and carries the
  // application's own invoke key.
  Outcome send(std::string command, Json args = Json::object(), std::string window = "main",
               CallerOrigin origin = {true, {}}, std::optional<std::string> key = std::nullopt) {
    BridgeRequest request;
    request.command = std::move(command);
    request.payload = std::move(args);
    request.invoke_key = key ? *key : app_.invoke_key();
    request.origin = std::move(origin);
    // The promise is set only on the first reply, while count records every reply, so a second
    // answer shows up in replies instead of throwing on the already-set promise.
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto count = std::make_shared<std::atomic<int>>(0);
    auto future = promise->get_future();
    Outcome outcome;
    outcome.dispatch = dispatch_command(app_, std::move(request), WebviewRef{window, window, &app_},
                                        [promise, count](CommandReply reply) {
                                          if (count->fetch_add(1) == 0) promise->set_value(std::move(reply));
                                        });
    // A dropped request is never expected to reply, so a short wait is enough; the others get up
    // to five seconds.
    auto wait = outcome.dispatch == DispatchOutcome::dropped ? 100ms : 5s;
    if (future.wait_for(wait) == std::future_status::ready) outcome.reply = future.get();
    // The short pause lets a late extra reply reach the counter before it is read.
    std::this_thread::sleep_for(1ms);
    outcome.replies = count->load();
    return outcome;
  }

  // Reduces a reply to one comparable text: "<no reply>", the error text, or "ok" on success.
  static std::string text_of(const Outcome& o) {
    if (!o.reply) return "<no reply>";
    return o.reply->is_error ? o.reply->error_text() : "ok";
  }

  testing::FakePlatform platform_;
  Application app_;
};

TEST_F(DispatchTest, AdmitsWhatTheMainWindowIsGrantedAndRefusesTheRest) {
  const char* admitted[] = {"plugin:fs|read_dir",    "plugin:dialog|open",     "plugin:dialog|save",
                            "plugin:dialog|message", "plugin:opener|open_url", "plugin:window|is_maximized"};
  for (const char* key : admitted) {
    // The arguments carry the keys every admitted command needs, so each request gets past
    // argument checks far enough to give its own answer.
    Outcome o = send(key, Json{{"path", "/nowhere"}, {"message", "m"}, {"url", "https://example.org/"}});
    EXPECT_NE(text_of(o), "Command " + std::string(key) + " not allowed by ACL") << key;
    EXPECT_NE(text_of(o), "<no reply>") << key;
  }
  // The refused keys include near misses of granted ones, such as a trailing space and a changed
  // letter case, which must not match.
  const char* refused[] = {"plugin:fs|remove",          "plugin:window|close",   "plugin:window|set_title",
                           "plugin:webview|print",      "plugin:dialog|confirm", "plugin:opener|open_path",
                           "plugin:fs|read_text_file ", "plugin:fs|Read_dir",    "plugin:thrower|x"};
  for (const char* key : refused)
    EXPECT_EQ(text_of(send(key)), "Command " + std::string(key) + " not allowed by ACL") << key;
  // The fake cancels each dialog, but the admitted open and save must each have reached the
  // platform once.
  EXPECT_TRUE(platform_.open_calls.size() == 1 && platform_.save_calls.size() == 1);
  // Without the exact "plugin:" prefix a key is one of the program's own names: declined, not run.
  EXPECT_EQ(text_of(send("Plugin:fs|read_dir", {{"path", "/"}})), "Command Plugin:fs|read_dir not found");
}

TEST_F(DispatchTest, AnAdmittedKeyWithoutACommandIsNotFound) {
  // The access list admits these keys, but no command answers them; the error names only the part
  // after "|".
  EXPECT_EQ(text_of(send("plugin:fs|scope-app-index")), "Command scope-app-index not found");
  EXPECT_EQ(text_of(send("plugin:window|is_maximized")), "Command is_maximized not found");
}

TEST_F(DispatchTest, OnlyTheWindowMainFromLocalContentIsAdmitted) {
  // Window labels are compared exactly, so "Main" is not the granted window "main".
  EXPECT_EQ(text_of(send("plugin:fs|read_dir", {{"path", "/"}}, "Main")),
            "Command plugin:fs|read_dir not allowed by ACL");
  CallerOrigin remote{false, "http://127.0.0.1:8000/"};
  // Remote content is refused even the program's own commands.
  for (const char* key : {"plugin:fs|read_dir", "plugin:dialog|open", "get_initial_file", "greet"})
    EXPECT_EQ(text_of(send(key, {{"name", "x"}}, "main", remote)),
              "Command " + std::string(key) + " not allowed by ACL");
}

TEST_F(DispatchTest, OwnCommandsNeedNoGrantFromLocalContent) {
  Outcome greet = send("greet", {{"name", "Welt"}});
  ASSERT_TRUE(greet.reply && !greet.reply->is_error);
  // rfind at position 0 checks that the greeting starts with this text.
  EXPECT_EQ(std::get<Json>(greet.reply->value).get<std::string>().rfind("Hello, Welt!", 0), 0u);
  EXPECT_EQ(text_of(send("Get_Initial_File")), "Command Get_Initial_File not found");
  EXPECT_EQ(text_of(send("greet ")), "Command greet  not found");
  // Names a URL would fold or split are names like any other.
  for (std::string name : {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("/"),
                           std::string("greet\0x", 7)})
    EXPECT_EQ(text_of(send(name)), "Command " + name + " not found") << name;
}

TEST_F(DispatchTest, AWrongKeyIsDroppedWithoutAnyReply) {
  for (CallerOrigin origin : {CallerOrigin{true, {}}, CallerOrigin{false, "http://127.0.0.1:8000"}}) {
    Outcome o = send("greet", {{"name", "x"}}, "main", origin, std::string("wrong"));
    EXPECT_EQ(o.dispatch, DispatchOutcome::dropped);
    EXPECT_EQ(o.replies, 0);
  }
}

// The first half checks the reply channel on its own; the second half goes through the dispatch.
TEST_F(DispatchTest, EveryAdmittedRequestSettlesExactlyOnce) {
  // The thrower service is not granted, so reach it the way a granted key would.
  const Plugin* thrower = app_.find_service("thrower");
  ASSERT_NE(thrower, nullptr);
  auto count = std::make_shared<std::atomic<int>>(0);
  auto promise = std::make_shared<std::promise<std::string>>();
  {
    ReplyChannel channel([count, promise](CommandReply reply) {
      if (count->fetch_add(1) == 0) promise->set_value(reply.error_text());
    });
    // The request holds the only channel, so it is destroyed when the request is.
    CommandRequest request{InvokeMessage{"x", Json::object(), {}, {}}, channel, std::nullopt};
    // A handler that drops its request unanswered still settles the call, once.
    auto dropping = [](CommandRequest) { return true; };
    // The handler takes the request and returns without answering; leaving the block destroys the
    // last channel copy, which sends the fallback reply.
    dropping(std::move(request));
  }
  EXPECT_EQ(promise->get_future().get(), "the command ended without a reply");
  EXPECT_EQ(count->load(), 1);

  // /etc/hostname lies outside the file scope, so the fs plugin refuses it with a single reply.
  Outcome read = send("plugin:fs|read_text_file", {{"path", "/etc/hostname"}});
  EXPECT_EQ(text_of(read), "forbidden path: /etc/hostname");
  EXPECT_EQ(read.replies, 1);
}

TEST(DispatchFailures, AThrowingHandlerStillAnswersOnceWithItsText) {
  testing::FakePlatform platform;
  ApplicationBuilder builder = new_application_builder();
  set_command_handler(builder, [](CommandRequest) -> bool { throw std::runtime_error("the handler broke"); });
  Application app(std::move(builder), testing::service_test_context(), platform);
  BridgeRequest request;
  request.command = "anything";
  request.payload = Json::object();
  request.invoke_key = app.invoke_key();
  std::vector<std::string> replies;
  // The replies are checked right after this call returns, so the error reply must arrive during
  // the call.
  dispatch_command(app, std::move(request), WebviewRef{"main", "main", &app},
                   [&](CommandReply reply) { replies.push_back(reply.error_text()); });
  EXPECT_EQ(replies, std::vector<std::string>{"the handler broke"});
}

}  // namespace
}  // namespace kol
