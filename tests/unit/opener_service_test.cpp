/*
 * Drives the opener plugin's commands through a fake platform that records every URL opened and
 * path revealed, so each test checks both the reply and whether the platform was reached. open_url
 * is checked against the manifest's default URL patterns plus any deny patterns added to the app's
 * access authority, and reveal_item_in_dir succeeds only for paths inside a FileScope the app
 * manages. Malformed arguments and unknown commands are answered before the platform is asked
 * anything.
 */
#include <gtest/gtest.h>

#include "framework/file_scope.h"
#include "framework/services/opener.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/temporary_folder.h"

namespace kol {
namespace {

using testing::FakePlatform;
using testing::HandledCommand;

// Runs against the program's real grants: the opener's scope is the four default URL
// patterns of its manifest.
class OpenerServiceTest : public ::testing::Test {
 protected:
  // platform_ is declared before app_, so it is already constructed when app_'s constructor is
  // given it.
  OpenerServiceTest() : app_(ApplicationBuilder{}, testing::service_test_context(), platform_) {}

  // Sends one command to the plugin through the app, as the page would; the result says whether
  // the plugin handled it and carries its value or error.
  HandledCommand call(const std::string& command, Payload args) {
    return testing::call_service(plugin_, app_, command, std::move(args));
  }

  FakePlatform platform_;
  Application app_;
  Plugin plugin_ = new_opener_plugin();
};

TEST_F(OpenerServiceTest, OpensUrlsOfTheFourSchemesWithTheDefaultHandler) {
  const std::vector<std::string> urls = {"https://example.org/a?b=c#d", "http://localhost:8080/",
                                         "mailto:someone@example.org", "tel:+491234567"};
  for (const auto& url : urls) {
    auto result = call("open_url", Json{{"url", url}});
    ASSERT_TRUE(result.handled);
    EXPECT_FALSE(result.is_error()) << url << ": " << result.error();
    EXPECT_EQ(result.value(), Json(nullptr));
  }
  EXPECT_EQ(platform_.opened_urls, urls);
}

// An upper-case scheme, a leading space and the empty string are refused too, and the error
// repeats the URL as given, so an empty URL yields the prefix alone.
TEST_F(OpenerServiceTest, RefusesEveryOtherUrlWithoutTouchingTheHandler) {
  for (const char* url : {"ftp://x", "file:///etc/passwd", "javascript:alert(1)", "HTTP://x", "app://localhost/",
                          " https://example.org", ""}) {
    auto result = call("open_url", Json{{"url", url}});
    ASSERT_TRUE(result.handled);
    EXPECT_EQ(result.error(), std::string("Not allowed to open url ") + url);
  }
  EXPECT_TRUE(platform_.opened_urls.empty());
}

TEST_F(OpenerServiceTest, DenyPatternsOfTheScopeWin) {
  ScopeObject denied;
  insert_scope_field(denied, "url", Json("https://blocked.example/*"));
  {
    std::lock_guard lock(app_.authority_lock());
    app_.access_authority().global_scopes["opener"].deny.push_back(denied);
  }
  EXPECT_TRUE(call("open_url", Json{{"url", "https://blocked.example/x"}}).is_error());
  EXPECT_FALSE(call("open_url", Json{{"url", "https://fine.example/x"}}).is_error());
  EXPECT_EQ(platform_.opened_urls, std::vector<std::string>{"https://fine.example/x"});
}

TEST_F(OpenerServiceTest, HandlerFailureReachesThePage) {
  platform_.open_url_result = make_error("could not open https://example.org/: no handler");
  auto result = call("open_url", Json{{"url", "https://example.org/"}});
  EXPECT_EQ(result.error(), "could not open https://example.org/: no handler");
}

TEST_F(OpenerServiceTest, RevealsOnlyInsideTheFileScope) {
  testing::TemporaryFolder folder;
  const std::string file = folder.make_file("notes/note.md");
  const std::string outside = folder.make_file("private.md");
  auto reveal = [&](const std::string& path) { return call("reveal_item_in_dir", Json{{"path", path}}); };

  // Without the file-system service there is no scope, and nothing is inside it.
  EXPECT_EQ(reveal(file).error(), "forbidden path: " + file);

  // manage hands back the stored FileScope, so the directory grant below is made on the scope the
  // command then consults.
  FileScope& scope = app_.manage(std::make_shared<FileScope>());
  ASSERT_TRUE(scope.allow_directory(folder / "notes", true));
  auto shown = reveal(file);
  EXPECT_FALSE(shown.is_error()) << shown.error();
  // Inside the scope a missing path is reported as missing rather than forbidden.
  EXPECT_EQ(reveal(folder / "notes/gone.md").error(), "path does not exist: " + folder / "notes/gone.md");
  // Outside, an existing and a missing path get the same answer: the page learns nothing.
  EXPECT_EQ(reveal(outside).error(), "forbidden path: " + outside);
  EXPECT_EQ(reveal(folder / "gone.md").error(), "forbidden path: " + folder / "gone.md");
  EXPECT_EQ(reveal("").error(), "forbidden path: ");
  // Of all the calls, only the one existing file inside the scope reached the platform.
  EXPECT_EQ(platform_.revealed_paths, std::vector<std::string>{file});
}

// Argument errors name the key and the command; a bare string payload is reported as a missing
// key, and a bytes payload gets its own message.
TEST_F(OpenerServiceTest, MalformedArgumentsAreRefused) {
  struct Case {
    const char* command;
    Payload args;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"open_url", Json::object(),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"open_url", Json{{"url", 7}}, "invalid args `url` for command `open_url`: type must be string, but is number"},
      {"open_url", Json("https://example.org"),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"open_url", Bytes{'x'},
       "invalid args `url` for command `open_url`: command open_url expected a value for key url but the IPC call "
       "used a bytes payload"},
      {"reveal_item_in_dir", Json{{"path", nullptr}},
       "invalid args `path` for command `reveal_item_in_dir`: type must be string, but is null"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).error(), c.error);
  EXPECT_FALSE(platform_.asked_anything());
}

// Any other name, including a different case and the empty string, is not handled and gives no
// reply, leaving it to the rest of the dispatch.
TEST_F(OpenerServiceTest, OtherCommandsAreLeftToTheDispatch) {
  for (const char* command : {"open_path", "OPEN_URL", ""}) {
    auto result = call(command, Json{{"url", "https://example.org"}, {"path", "/"}});
    EXPECT_FALSE(result.handled) << command;
    EXPECT_FALSE(result.reply) << command;
  }
  EXPECT_FALSE(platform_.asked_anything());
}

TEST(OpenerPlugin, IsNamedOpenerAndCarriesItsPageScript) {
  Plugin plugin = new_opener_plugin();
  EXPECT_EQ(plugin.name, "opener");
  // The page script must name the open_url command in its plugin:opener form.
  EXPECT_NE(plugin.page_script.find("plugin:opener|open_url"), std::string::npos);
}

}  // namespace
}  // namespace kol
