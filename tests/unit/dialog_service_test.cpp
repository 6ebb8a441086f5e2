/*
 * Tests the dialog plugin's open, save and message commands against a fake platform that records
 * each dialog request and answers with a canned choice. Each test runs the plugin's command
 * handler through testing::call_service inside an Application built on the program's real service
 * context, with a FileScope the application manages. The checks cover three things: the reply
 * value, the options that reached the platform, and which paths the scope admits afterwards.
 * Malformed arguments must fail before any dialog opens, and commands the plugin does not know
 * must be left unhandled. The save-extension helpers are checked on their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "framework/file_scope.h"
#include "framework/services/dialog.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/temporary_folder.h"

namespace kol {
namespace {

using testing::FakePlatform;
using testing::HandledCommand;
using testing::TemporaryFolder;

// A folder tree to choose from:
//   notes/top.md, notes/sub/deep.md, notes/sub/deeper/deepest.md, other.md
class DialogServiceTest : public ::testing::Test {
 protected:
  // platform_ is declared before app_, so it is already constructed when app_ receives it; members
  // are built in declaration order.
  DialogServiceTest() : app_(ApplicationBuilder{}, testing::service_test_context(), platform_) {
    // The dialog plugin's admissions are expected to appear in the FileScope this application
    // manages, so the tests read them through scope_.
    scope_ = &app_.manage(std::make_shared<FileScope>());
    folder_.make_folder("notes/sub/deeper");
    top_ = folder_.make_file("notes/top.md");
    deep_ = folder_.make_file("notes/sub/deep.md");
    deepest_ = folder_.make_file("notes/sub/deeper/deepest.md");
    other_ = folder_.make_file("other.md");
  }

  // Runs one command of the fixture's dialog plugin in app_ and returns whether it was handled and
  // what it replied.
  HandledCommand call(const std::string& command, Json args) {
    return testing::call_service(plugin_, app_, command, std::move(args));
  }

  TemporaryFolder folder_;
  FakePlatform platform_;
  Application app_;
  // One plugin value serves every call, including the per-case applications in the folder picker
  // test.
  Plugin plugin_ = new_dialog_plugin();
  FileScope* scope_ = nullptr;
  std::string top_, deep_, deepest_, other_;
};

// The fields give the expected admissions for top_ (a direct entry of notes) and for deep_ and
// deepest_ (below a subfolder).
TEST_F(DialogServiceTest, FolderPickerAnswersThePathAndAdmitsTheFolderAsAsked) {
  struct Case {
    bool recursive;
    bool direct_entry_allowed;
    bool deeper_entries_allowed;
  };
  // Each case gets its own platform, application and scope, so the first case's admissions cannot
  // satisfy the second case's checks; only plugin_ is shared.
  for (const Case c : {Case{true, true, true}, Case{false, true, false}}) {
    SCOPED_TRACE(c.recursive ? "recursive" : "direct entries only");
    FakePlatform platform;
    Application app(ApplicationBuilder{}, testing::service_test_context(), platform);
    FileScope& scope = app.manage(std::make_shared<FileScope>());
    // The user picks the notes folder itself; the same path comes back as the answer.
    platform.open_choice = std::vector<std::string>{folder_ / "notes"};

    auto result = testing::call_service(
        plugin_, app, "open",
        Json{{"options", {{"directory", true}, {"multiple", false}, {"recursive", c.recursive}}}});

    ASSERT_TRUE(result.handled);
    ASSERT_FALSE(result.is_error()) << result.error();
    // With "multiple" false the answer is one path string, not a list.
    EXPECT_EQ(result.value(), Json(folder_ / "notes"));
    ASSERT_EQ(platform.open_calls.size(), 1u);
    EXPECT_TRUE(platform.open_calls[0].directory);
    EXPECT_FALSE(platform.open_calls[0].multiple);
    EXPECT_TRUE(scope.is_allowed(folder_ / "notes"));
    // Recursive: top_, deep_ and deepest_ are all admitted. Direct entries only: top_ is admitted,
    // but deep_ and deepest_ sit below notes/sub and are not.
    EXPECT_EQ(scope.is_allowed(top_), c.direct_entry_allowed);
    EXPECT_EQ(scope.is_allowed(deep_), c.deeper_entries_allowed);
    EXPECT_EQ(scope.is_allowed(deepest_), c.deeper_entries_allowed);
    // other.md lies beside notes, not inside it, so neither mode reaches it.
    EXPECT_FALSE(scope.is_allowed(other_));
  }
}

TEST_F(DialogServiceTest, CancelAnswersNullAndAdmitsNothing) {
  // A nullopt choice is how the fake platform reports a cancelled dialog.
  platform_.open_choice = std::nullopt;
  auto opened = call("open", Json{{"options", {{"directory", true}, {"recursive", true}}}});
  platform_.save_choice = std::nullopt;
  auto saved = call("save", Json{{"options", {{"defaultPath", folder_ / "notes/Unbenannt.md"}}}});

  for (const auto& result : {opened, saved}) {
    ASSERT_TRUE(result.handled);
    EXPECT_EQ(result.value(), Json(nullptr));
  }
  // Cancelling must leave the scope with no entries at all.
  EXPECT_TRUE(scope_->allowed().empty());
}

// Two files picked with "multiple" set: the answer lists them in the order chosen.
TEST_F(DialogServiceTest, MultipleFilesAnswerAListAndEachFileJoinsAlone) {
  platform_.open_choice = std::vector<std::string>{top_, deep_};
  auto result = call("open", Json{{"options", {{"multiple", true}}}});

  ASSERT_FALSE(result.is_error()) << result.error();
  EXPECT_EQ(result.value(), Json::array({top_, deep_}));
  EXPECT_TRUE(scope_->is_allowed(top_));
  EXPECT_TRUE(scope_->is_allowed(deep_));
  // Admitting the files must not admit their folder or a sibling file in a subfolder.
  EXPECT_FALSE(scope_->is_allowed(folder_ / "notes"));
  EXPECT_FALSE(scope_->is_allowed(deepest_));
}

TEST_F(DialogServiceTest, PassesThePagesOptionsToThePlatform) {
  // The dialog is cancelled; only the options handed to the platform matter here.
  platform_.open_choice = std::nullopt;
  call("open", Json{{"options",
                     {{"title", "Bild wählen"},
                      {"defaultPath", folder_.path()},
                      {"filters", {{{"name", "Bilder"}, {"extensions", {"png", "jpg"}}}}}}}});
  ASSERT_EQ(platform_.open_calls.size(), 1u);
  const auto& open = platform_.open_calls[0];
  EXPECT_EQ(open.title, "Bild wählen");
  EXPECT_EQ(open.default_path, folder_.path());
  ASSERT_EQ(open.filters.size(), 1u);
  EXPECT_EQ(open.filters[0].name, "Bilder");
  EXPECT_EQ(open.filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));
  // "directory" and "multiple" were not sent and arrive as false.
  EXPECT_FALSE(open.directory);
  EXPECT_FALSE(open.multiple);

  // What the side panel's new-file button sends.
  platform_.save_choice = std::nullopt;
  call("save", Json{{"options",
                     {{"defaultPath", folder_ / "notes/Unbenannt.md"},
                      {"filters", {{{"name", "Markdown"}, {"extensions", {"md"}}}}}}}});
  ASSERT_EQ(platform_.save_calls.size(), 1u);
  const auto& save = platform_.save_calls[0];
  EXPECT_EQ(save.default_path, folder_ / "notes/Unbenannt.md");
  // No title was sent, so the save options carry an empty title.
  EXPECT_FALSE(save.title);
  ASSERT_EQ(save.filters.size(), 1u);
  EXPECT_EQ(save.filters[0].name, "Markdown");
  EXPECT_EQ(save.filters[0].extensions, std::vector<std::string>{"md"});
}

// The chosen file does not exist yet, yet it must be admitted on its own, without its folder or
// the files beside it.
TEST_F(DialogServiceTest, SavedFileJoinsTheScopeAloneAlsoBeforeItExists) {
  const std::string chosen = folder_ / "notes/Unbenannt.md";
  platform_.save_choice = chosen;
  auto result = call("save", Json{{"options", {{"defaultPath", chosen}}}});

  ASSERT_FALSE(result.is_error()) << result.error();
  EXPECT_EQ(result.value(), Json(chosen));
  EXPECT_TRUE(scope_->is_allowed(chosen));
  EXPECT_FALSE(scope_->is_allowed(top_));
  EXPECT_FALSE(scope_->is_allowed(folder_ / "notes"));
}

// A link named "loop" that points at itself makes any path through it unresolvable.
TEST_F(DialogServiceTest, ChoiceThatCannotJoinTheScopeIsAnErrorNotASuccess) {
  // A path through a symbolic-link loop cannot be resolved, so it cannot be admitted; the
  // page must not be told it may use it.
  std::filesystem::create_symlink(folder_ / "loop", folder_ / "loop");
  // Empty save options still open the dialog; the failure comes from admitting the answer.
  platform_.save_choice = folder_ / "loop/new.md";
  auto result = call("save", Json{{"options", Json::object()}});

  ASSERT_TRUE(result.is_error());
  // The error must name the chosen path, so the page learns which choice could not be used.
  EXPECT_NE(result.error().find("could not allow access to " + folder_ / "loop/new.md"), std::string::npos)
      << result.error();
}

// make_file creates a name holding the Latin-1 byte 0xE9, which is not valid UTF-8.
TEST_F(DialogServiceTest, AChosenPathThatIsNoUtf8IsRefusedAndAdmitsNothing) {
  const std::string latin1 = folder_.make_file("notes/caf\xe9.md");
  // The message shows the path with the invalid byte replaced by U+FFFD, so the reported path
  // differs from the real one.
  const std::string expected =
      "the chosen path is not valid UTF-8 and cannot be opened here: " + folder_ / "notes/caf\uFFFD.md";
  platform_.save_choice = latin1;
  EXPECT_EQ(call("save", Json::object()).error(), expected);
  platform_.open_choice = std::vector<std::string>{top_, latin1};
  // One invalid path among several refuses the whole choice: top_ is valid but is not admitted
  // either.
  EXPECT_EQ(call("open", Json{{"options", {{"multiple", true}}}}).error(), expected);
  EXPECT_TRUE(scope_->allowed().empty());
}

TEST_F(DialogServiceTest, MessageShowsTheTextAndAnswersNullAfterwards) {
  // A message with only its text: kind defaults to info, and title and ok_label stay empty.
  auto plain = call("message", Json{{"message", "hi"}});
  ASSERT_FALSE(plain.is_error()) << plain.error();
  EXPECT_EQ(plain.value(), Json(nullptr));

  auto full = call("message", Json{{"message", "Vorsicht"}, {"title", "T"}, {"kind", "warning"}, {"okLabel", "Gut"}});
  ASSERT_FALSE(full.is_error()) << full.error();

  ASSERT_EQ(platform_.message_calls.size(), 2u);
  EXPECT_EQ(platform_.message_calls[0].message, "hi");
  EXPECT_EQ(platform_.message_calls[0].kind, MessageKind::info);
  EXPECT_FALSE(platform_.message_calls[0].title);
  EXPECT_FALSE(platform_.message_calls[0].ok_label);
  EXPECT_EQ(platform_.message_calls[1].message, "Vorsicht");
  EXPECT_EQ(platform_.message_calls[1].kind, MessageKind::warning);
  EXPECT_EQ(platform_.message_calls[1].title, "T");
  EXPECT_EQ(platform_.message_calls[1].ok_label, "Gut");
}

// The answer is the index of the pressed button; the three buttons here admit only 0 to 2.
TEST_F(DialogServiceTest, MessageWithButtonsAnswersTheIndexOfTheChoice) {
  const Json args{{"message", "Änderungen an „a.md“ speichern?"}, {"buttons", {"Speichern", "Verwerfen", "Abbrechen"}}};
  struct Case {
    std::optional<std::size_t> choice;
    Json answer;
  };
  // Closed without a choice (Escape), or an index the box never had: no button was chosen.
  const std::vector<Case> cases = {{0, 0}, {2, 2}, {std::nullopt, nullptr}, {3, nullptr}};
  for (const auto& c : cases) {
    platform_.message_choice = c.choice;
    auto result = call("message", args);
    ASSERT_FALSE(result.is_error()) << result.error();
    EXPECT_EQ(result.value(), c.answer);
  }
  // The button labels reach the platform in the order given.
  EXPECT_EQ(platform_.message_calls.back().buttons, (std::vector<std::string>{"Speichern", "Verwerfen", "Abbrechen"}));

  // A box without buttons still answers null, whatever was pressed.
  platform_.message_choice = 0;
  EXPECT_EQ(call("message", Json{{"message", "hi"}}).value(), Json(nullptr));
  EXPECT_TRUE(platform_.message_calls.back().buttons.empty());
}

// Each case holds a command, its arguments and the exact error expected, so the error wording is
// part of the contract.
TEST_F(DialogServiceTest, MalformedArgumentsAreRefusedBeforeAnyDialogOpens) {
  struct Case {
    const char* command;
    Payload args;
    std::string error;
  };
  const std::string open = "invalid args `options` for command `open`: ";
  const std::string save = "invalid args `options` for command `save`: ";
  const std::vector<Case> cases = {
      {"open", Json{{"options", "folder"}}, open + "type must be object, but is string"},
      {"open", Json{{"options", {{"directory", "yes"}}}}, open + "`directory`: type must be boolean, but is string"},
      {"open", Json{{"options", {{"defaultPath", 3}}}}, open + "`defaultPath`: type must be string, but is number"},
      {"open", Json{{"options", {{"filters", "md"}}}}, open + "`filters`: must be a list"},
      {"save", Json{{"options", {{"filters", {{{"name", "Markdown"}}}}}}},
       save + "`filters`: each filter must be an object with a string `name` and a list `extensions`"},
      {"save", Json{{"options", {{"filters", {{{"name", "M"}, {"extensions", {1}}}}}}}},
       save + "`filters`: a filter's `extensions` must be a list of strings"},
      // The extension is added to the chosen name; a separator would move the file elsewhere.
      {"save", Json{{"options", {{"filters", {{{"name", "M"}, {"extensions", {"md/../../x"}}}}}}}},
       save + "`filters`: the extension \"md/../../x\" must be non-empty and hold no path separator"},
      {"save", Json{{"options", {{"filters", {{{"name", "M"}, {"extensions", {""}}}}}}}},
       save + "`filters`: the extension \"\" must be non-empty and hold no path separator"},
      {"save", Json::array(), save + "command save expected an object of arguments, not array"},
      {"message", Json::object(),
       "invalid args `message` for command `message`: command message missing required key message"},
      {"message", Json{{"message", 42}},
       "invalid args `message` for command `message`: type must be string, but is number"},
      {"message", Json{{"message", "x"}, {"kind", "fatal"}},
       "invalid args `kind` for command `message`: must be \"info\", \"warning\" or \"error\", not \"fatal\""},
      {"message", Bytes{'h', 'i'},
       "invalid args `message` for command `message`: command message expected a value for key message but the IPC "
       "call used a bytes payload"},
      {"message", Json{{"message", "x"}, {"buttons", "OK"}},
       "invalid args `buttons` for command `message`: must be a non-empty list of texts"},
      {"message", Json{{"message", "x"}, {"buttons", Json::array()}},
       "invalid args `buttons` for command `message`: must be a non-empty list of texts"},
      {"message", Json{{"message", "x"}, {"buttons", {"Ja", ""}}},
       "invalid args `buttons` for command `message`: each must be a non-empty text"},
      {"message", Json{{"message", "x"}, {"buttons", {"Ja", 1}}},
       "invalid args `buttons` for command `message`: each must be a non-empty text"},
  };
  // Malformed arguments are still handled: the handler answers with an error instead of declining.
  for (const auto& c : cases) {
    auto result = testing::call_service(plugin_, app_, c.command, c.args);
    ASSERT_TRUE(result.handled);
    ASSERT_TRUE(result.is_error()) << c.command << " " << c.error;
    EXPECT_EQ(result.error(), c.error);
  }
  // No dialog opened for any malformed request.
  EXPECT_FALSE(platform_.asked_anything());
}

TEST_F(DialogServiceTest, OtherCommandsAreLeftToTheDispatch) {
  // Names are matched exactly, so "Open" in another case and the empty name are not the open
  // command.
  for (const char* command : {"confirm", "ask", "Open", ""}) {
    auto result = call(command, Json{{"message", "x"}});
    EXPECT_FALSE(result.handled) << command;
    // A declined command gets no reply here; answering it is left to the dispatch.
    EXPECT_FALSE(result.reply) << command;
  }
  EXPECT_FALSE(platform_.asked_anything());
}

// The page script must reference both the message and confirm keys of the dialog plugin.
TEST(DialogPlugin, IsNamedDialogAndCarriesItsPageScript) {
  Plugin plugin = new_dialog_plugin();
  EXPECT_EQ(plugin.name, "dialog");
  EXPECT_NE(plugin.page_script.find("plugin:dialog|message"), std::string::npos);
  EXPECT_NE(plugin.page_script.find("plugin:dialog|confirm"), std::string::npos);
}

// An extension is added only when the last path component has none: a dot in a folder name
// ("v1.2/notes") does not count, and a trailing dot is completed ("notes." gives "notes.md"). A
// leading-dot name, an empty name and a folder path ending in a separator stay unchanged.
TEST(SaveDialogExtension, IsAddedOnlyToANameWithoutOne) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Unbenannt", "Unbenannt.md"},
      {"notes.md", "notes.md"},
      {"notes.txt", "notes.txt"},
      {"notes.", "notes.md"},
      {"sub/notes", "sub/notes.md"},
      {"v1.2/notes", "v1.2/notes.md"},
      {".md", ".md"},
      {"", ""},
      {"sub/", "sub/"},
  };
  for (const auto& [typed, expected] : cases) {
    EXPECT_EQ(with_default_extension(typed, "md"), expected) << typed;
    // Adding twice must not grow the name: the dialog accepts again after adding.
    EXPECT_EQ(with_default_extension(expected, "md"), expected) << typed;
  }
}

// The selected filter supplies the extension, or the first filter when none is selected, and
// always the filter's first extension ("md", not "markdown"). A "*" filter, a filter with no
// extensions, an out-of-range index or an empty filter list give none.
TEST(SaveDialogExtension, ComesFromTheSelectedFilterElseTheFirst) {
  const std::vector<DialogFilter> filters = {
      {"Markdown", {"md", "markdown"}}, {"Text", {"txt"}}, {"Alle", {"*"}}, {"Leer", {}}};
  EXPECT_EQ(default_save_extension(filters, std::nullopt), "md");
  EXPECT_EQ(default_save_extension(filters, 0), "md");
  EXPECT_EQ(default_save_extension(filters, 1), "txt");
  EXPECT_EQ(default_save_extension(filters, 2), std::nullopt);
  EXPECT_EQ(default_save_extension(filters, 3), std::nullopt);
  EXPECT_EQ(default_save_extension(filters, 9), std::nullopt);
  EXPECT_EQ(default_save_extension({}, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace kol
