/*
 * Tests the program's own command handler and the start-up file logic behind "get_initial_file".
 * `Captured` builds a request whose reply channel appends to a vector shared with the test. After
 * `handle_command` returns, a test can check whether the command was claimed, how many replies
 * arrived and whether the channel was settled. "greet" checks answers and argument errors.
 * `initial_file_argument` picks the file from the argument list. `get_initial_file` answers that
 * path and admits it to a `FileScope`, tested directly with real files in a temporary folder,
 * including a path that is not UTF-8, a self-referencing link and a missing scope.
 */
#include "src/lib/handle_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "src/lib/commands/program_commands.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/temporary_folder.h"

namespace kol {
namespace {

// The application the commands run in, as the dispatch hands it over.
Application& program_app() {
  // Function-local statics: the platform and application are built on the first call and shared by
  // every test in the process.
  static testing::FakePlatform platform;
  static Application app(ApplicationBuilder{}, testing::service_test_context(), platform);
  return app;
}

// A request whose reply lands in `replies`; the test keeps its own copy of the channel, as
// the dispatch does, so an unsent reply stays unsent while the test looks.
struct Captured {
  // The vector is owned through a `shared_ptr` captured by the channel's callback, so the callback
  // and the test append to and read the same list.
  std::shared_ptr<std::vector<CommandReply>> replies = std::make_shared<std::vector<CommandReply>>();
  ReplyChannel channel{[r = replies](CommandReply reply) { r->push_back(std::move(reply)); }};

  // `app` defaults to the shared application. Passing `nullptr` sends a request that has no
  // application to run in.
  CommandRequest request(std::string command, Payload payload = Json::object(),
                         Application* app = &program_app()) const {
    CommandRequest request;
    request.request_message.command = std::move(command);
    request.request_message.payload = std::move(payload);
    request.request_message.webview.app = app;
    // The request gets a copy of the channel while `Captured` keeps its own. This lets the test
    // check `settled()` on a reply that was never sent.
    request.reply = channel;
    return request;
  }
  // Checks that exactly one reply arrived and returns it.
  const CommandReply& only() const {
    EXPECT_EQ(replies->size(), 1u);
    return replies->front();
  }
};

// Appended after every greeting: for "Welt" the reply is "Hello, Welt!" followed by this sentence.
const char* const closing = " This greeting was sent by the native host.";

TEST(Greet, AnswersWithTheNameUnchanged) {
  // The name goes into the greeting as given. Empty names, quotes and markup are neither escaped
  // nor refused.
  const std::pair<std::string, std::string> cases[] = {
      {"Welt", "Hello, Welt!"},
      {"", "Hello, !"},
      {"Jürgen \"JJ\" <b>", "Hello, Jürgen \"JJ\" <b>!"},
  };
  for (const auto& [name, greeting] : cases) {
    Captured captured;
    ASSERT_TRUE(handle_command(captured.request("greet", Json{{"name", name}})));
    const auto& reply = captured.only();
    ASSERT_FALSE(reply.is_error) << reply.error_text();
    EXPECT_EQ(std::get<Json>(reply.value), Json(greeting + closing));
  }
}

TEST(Greet, RefusesArgumentsThatAreNoText) {
  const std::string prefix = "invalid args `name` for command `greet`: ";
  // A key named "Name" does not match "name", and an array payload counts as a missing key. A
  // bytes payload has its own message. A value of the wrong type reports the JSON type error after
  // the common prefix.
  const std::pair<Payload, std::string> cases[] = {
      {Json::object(), "command greet missing required key name"},
      {Json{{"Name", "Welt"}}, "command greet missing required key name"},
      {Json::array(), "command greet missing required key name"},
      {Bytes{'W', 'e', 'l', 't'}, "command greet expected a value for key name but the IPC call used a bytes payload"},
      {Json{{"name", 42}}, "type must be string, but is number"},
      {Json{{"name", nullptr}}, "type must be string, but is null"},
      {Json{{"name", Json::array({"Welt"})}}, "type must be string, but is array"},
  };
  for (const auto& [payload, cause] : cases) {
    Captured captured;
    ASSERT_TRUE(handle_command(captured.request("greet", payload)));
    const auto& reply = captured.only();
    ASSERT_TRUE(reply.is_error);
    EXPECT_EQ(reply.error_text(), prefix + cause);
  }
}

TEST(HandleCommand, DeclinesNamesThatAreNotExactlyItsOwn) {
  // Names must match exactly: no trimming, no case folding, no plugin commands. A declined request
  // produces no reply and leaves the channel unsettled.
  for (const char* name :
       {"Get_Initial_File", "greet ", " greet", "GREET", "get_initial_file\n", "", "nope", "plugin:fs|read_dir"}) {
    Captured captured;
    EXPECT_FALSE(handle_command(captured.request(name, Json{{"name", "Welt"}}))) << name;
    EXPECT_TRUE(captured.replies->empty()) << name;
    EXPECT_FALSE(captured.channel.settled()) << name;
  }
}

TEST(HandleCommand, AnswersGetInitialFileAlsoWithoutAnApplication) {
  // The test runner's own arguments decide the value; the call must answer either way.
  Captured captured;
  EXPECT_TRUE(handle_command(captured.request("get_initial_file")));
  EXPECT_EQ(captured.replies->size(), 1u);

  // Without an application, both commands are still claimed but answered with an error naming the
  // command.
  for (const char* command : {"get_initial_file", "greet"}) {
    Captured alone;
    EXPECT_TRUE(handle_command(alone.request(command, Json{{"name", "Welt"}}, nullptr)));
    EXPECT_EQ(alone.only().error_text(), "the command `" + std::string(command) + "` has no application to run in");
  }
}

struct InitialFileCase {
  std::vector<std::string> arguments;
  std::optional<std::string> expected;
};

TEST(InitialFileArgument, TakesTheSecondArgumentUnlessItIsAnOption) {
  // The first argument is the program name and only the second is considered. It is dropped when
  // it starts with "--", so "--opt notes.md" yields nothing. A single "-", "-x" and the empty
  // string are kept as written.
  const InitialFileCase cases[] = {
      {{}, std::nullopt},
      {{"kolvane"}, std::nullopt},
      {{"kolvane", "/home/jo/notes.md"}, "/home/jo/notes.md"},
      {{"kolvane", "-"}, "-"},
      {{"kolvane", "-x"}, "-x"},
      {{"kolvane", "--"}, std::nullopt},
      {{"kolvane", "--x"}, std::nullopt},
      {{"kolvane", "notes.md", "--automation", "more"}, "notes.md"},
      {{"kolvane", "--opt", "notes.md"}, std::nullopt},
      {{"kolvane", ""}, ""},
      {{"kolvane", "x"}, "x"},
      {{"kolvane", "../docs/./a b.md"}, "../docs/./a b.md"},
  };
  for (const auto& c : cases) {
    // The failure message shows the second argument, or "(none)" when there is none.
    EXPECT_EQ(initial_file_argument(c.arguments), c.expected) << (c.arguments.size() > 1 ? c.arguments[1] : "(none)");
  }
}

TEST(GetInitialFile, AdmitsTheFileAloneAndAnswersItsPathUnchanged) {
  testing::TemporaryFolder folder;
  std::string file = folder.make_file("start.md");
  std::string sibling = folder.make_file("other.md");
  FileScope scope;

  // Only this file is admitted: not its sibling in the same folder, and not the folder itself.
  const CommandReply reply = get_initial_file(&scope, {"kolvane", file});
  EXPECT_EQ(std::get<Json>(reply.value), Json(file));
  EXPECT_TRUE(scope.is_allowed(file));
  EXPECT_FALSE(scope.is_allowed(sibling));
  EXPECT_FALSE(scope.is_allowed(folder.path()));

  // Asked again (a reloaded page): the same answer, the scope holds the file once.
  const CommandReply again = get_initial_file(&scope, {"kolvane", file});
  EXPECT_EQ(std::get<Json>(again.value), Json(file));
  EXPECT_EQ(scope.allowed().size(), 1u);
}

TEST(GetInitialFile, AnswersARelativeOrMissingPathAsWritten) {
  testing::TemporaryFolder folder;
  // The working directory is switched so the relative path resolves inside the temporary folder,
  // and restored right after the call, before any check can stop the test.
  std::string previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  FileScope scope;
  const CommandReply reply = get_initial_file(&scope, {"kolvane", "./drafts//new.md"});
  std::filesystem::current_path(previous);

  EXPECT_EQ(std::get<Json>(reply.value), Json("./drafts//new.md"));
  // The answer keeps "./drafts//new.md" exactly as written, yet the scope holds the normalised
  // path under the folder. The file does not have to exist.
  EXPECT_TRUE(scope.is_allowed(folder / "drafts/new.md"));
  EXPECT_FALSE(scope.is_allowed(folder / "drafts/other.md"));
}

TEST(GetInitialFile, NullAndEmptyAnswers) {
  FileScope scope;
  // "--automation" as the second argument counts as no file and is answered with null. The empty
  // string is answered as "" and admits nothing.
  const CommandReply none = get_initial_file(&scope, {"kolvane", "--automation"});
  EXPECT_EQ(std::get<Json>(none.value), Json(nullptr));

  const CommandReply empty = get_initial_file(&scope, {"kolvane", ""});
  EXPECT_EQ(std::get<Json>(empty.value), Json(""));
  EXPECT_TRUE(scope.allowed().empty());

  // Without the file-system service there is nothing to admit to: a file is refused clearly,
  // while no file is still answered with null.
  const CommandReply unscoped = get_initial_file(nullptr, {"kolvane", "/tmp/a.md"});
  ASSERT_TRUE(unscoped.is_error);
  EXPECT_NE(unscoped.error_text().find("not set up"), std::string::npos);
  const CommandReply unscoped_null = get_initial_file(nullptr, {"kolvane"});
  EXPECT_EQ(std::get<Json>(unscoped_null.value), Json(nullptr));
}

TEST(GetInitialFile, APathThatIsNoUtf8IsRefusedNotChanged) {
  // Read with replacement characters, the name would be the second file's.
  testing::TemporaryFolder folder;
  // The name holds a lone byte that is not valid UTF-8.
  const std::string latin1 = folder.make_file("caf\xe9.md", "latin-1 name");
  // This file's name has the replacement character where the other has the bad byte. A lossy read
  // of the first path would silently open this one.
  folder.make_file("caf\uFFFD.md", "another file");
  FileScope scope;
  const CommandReply reply = get_initial_file(&scope, {"kolvane", latin1});
  ASSERT_TRUE(reply.is_error);
  // The error shows the name with the replacement character, and nothing is admitted.
  EXPECT_EQ(reply.error_text(),
            "the file named on the command line is not valid UTF-8 and cannot be opened: " + folder / "caf\uFFFD.md");
  EXPECT_TRUE(scope.allowed().empty());
}

TEST(GetInitialFile, RefusedAdmissionRejectsTheCall) {
  testing::TemporaryFolder folder;
  // A link that points at itself can never be resolved.
  std::string loop = folder / "loop.md";
  // The link is made to point at its own path.
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  FileScope scope;
  const CommandReply reply = get_initial_file(&scope, {"kolvane", loop});
  ASSERT_TRUE(reply.is_error);
  // The error names the path that could not be admitted, and the scope stays empty.
  EXPECT_NE(reply.error_text().find(loop), std::string::npos) << reply.error_text();
  EXPECT_TRUE(scope.allowed().empty());
}

}  // namespace
}  // namespace kol
