/*
 * Tests drive the file-system command runner with read_dir, read_text_file and write_text_file
 * messages against a temporary folder where only "inside" is allowed. They check listings,
 * byte-exact round trips, scope refusals, error texts, write options, size limits and special
 * files. Reads carry their arguments in a JSON payload, while writes carry raw bytes with the path
 * percent-encoded in a header and the options as a JSON header; the fixture's run and write
 * helpers build both shapes. Other tests cover granted and denied patterns, dropped paths, plugin
 * wiring, base-directory variables and strict percent-decoding.
 */
#include "framework/services/fs.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "framework/services/base_directories.h"
#include "framework/text_encoding.h"
#include "tests/unit/fake_platform.h"
#include "tests/unit/percent_encode.h"
#include "tests/unit/temporary_folder.h"

namespace kol {
namespace {

using testing::percent_encode;

class FileSystemServiceTest : public ::testing::Test {
 protected:
  // secret.txt sits beside the allowed folder, so every escape attempt below has a real file to
  // hit; tests that reach inside/sub depend on this grant covering nested paths.
  FileSystemServiceTest() {
    inside = folder.make_folder("inside");
    folder.make_file("inside/a.md", "# A");
    folder.make_folder("inside/sub");
    folder.make_file("secret.txt", "keep out");
    EXPECT_TRUE(scope.allow_directory(inside, true));
  }

  // An absent reply fails the test and is replaced by an error reply, so callers can still read
  // fields without a separate check.
  CommandReply run(const std::string& command, Json arguments) {
    InvokeMessage message;
    message.command = command;
    message.payload = std::move(arguments);
    auto reply = run_file_system_command(scope, message);
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(CommandReply::error("(no reply)"));
  }
  // The path travels percent-encoded in a header because the payload is the file body itself; a
  // null options pointer leaves the header out, which is not the same as sending an empty string.
  CommandReply write(const std::string& path, Bytes body, const char* options = nullptr) {
    InvokeMessage message;
    message.command = "write_text_file";
    message.payload = std::move(body);
    message.headers.add("path", percent_encode(path));
    if (options != nullptr) message.headers.add("options", options);
    auto reply = run_file_system_command(scope, message);
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(CommandReply::error("(no reply)"));
  }
  // Turns any reply into one comparable string, so success and every error text can be asserted
  // the same way.
  static std::string error_of(const CommandReply& reply) { return reply.is_error ? reply.error_text() : "(success)"; }
  static bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  testing::TemporaryFolder folder;
  std::string inside;
  FileScope scope;
};

// Each entry holds exactly a name and three flags; the link to a.md reports isSymlink and not
// isFile, so the listing describes links without following them.
TEST_F(FileSystemServiceTest, ListsAFolderWithEntryKinds) {
  ASSERT_EQ(::symlink("a.md", (inside + "/link.md").c_str()), 0);
  auto reply = run("read_dir", {{"path", inside}});
  ASSERT_FALSE(reply.is_error) << error_of(reply);
  const Json& items = std::get<Json>(reply.value);
  ASSERT_TRUE(items.is_array());
  std::set<std::string> seen;
  for (const auto& item : items) {
    std::string name = item.at("name");
    seen.insert(name);
    bool dir = name == "sub", link = name == "link.md", file = name == "a.md";
    EXPECT_EQ(item, (Json{{"name", name}, {"isDirectory", dir}, {"isFile", file}, {"isSymlink", link}}));
  }
  EXPECT_EQ(seen, (std::set<std::string>{"a.md", "sub", "link.md"}));

  // The order is the one the system gives.
  std::vector<std::string> order, system_order = folder.names_in("inside");
  for (const auto& item : items) order.push_back(item.at("name"));
  EXPECT_EQ(order, system_order);
}

// Three copies of every byte value 0 to 255 (768 bytes, including NUL and bytes that are not
// UTF-8) go to a name with a non-ASCII letter, percent, plus and ampersand, which exercises both
// the body and the header encoding.
TEST_F(FileSystemServiceTest, AllByteValuesRoundTrip) {
  Bytes all;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) all.push_back(std::uint8_t(b));
  std::string path = inside + "/sub/bytes ä%+&.md";
  auto written = write(path, all);
  ASSERT_FALSE(written.is_error) << error_of(written);
  // A successful write answers with JSON null, not with a byte count.
  EXPECT_EQ(std::get<Json>(written.value), Json(nullptr));

  auto read = run("read_text_file", {{"path", path}});
  ASSERT_FALSE(read.is_error) << error_of(read);
  EXPECT_EQ(std::get<Bytes>(read.value), all);

  // An empty body empties the file rather than being refused.
  ASSERT_FALSE(write(path, {}).is_error);
  EXPECT_EQ(std::get<Bytes>(run("read_text_file", {{"path", path}}).value), Bytes{});
}

// Absolute paths outside, dot-dot escapes, the parent folder itself, a relative name and the empty
// string are all refused, and the error echoes the path exactly as given.
TEST_F(FileSystemServiceTest, PathsOutsideTheScopeAreForbidden) {
  const std::string paths[] = {
      folder / "secret.txt",
      inside + "/../secret.txt",
      inside + "/sub/../../secret.txt",
      folder.path(),
      "secret.txt",
      "",
  };
  for (const auto& path : paths) {
    EXPECT_EQ(error_of(run("read_text_file", {{"path", path}})), "forbidden path: " + path);
    EXPECT_EQ(error_of(run("read_dir", {{"path", path}})), "forbidden path: " + path);
    EXPECT_EQ(error_of(write(path, {'x'})), "forbidden path: " + path);
  }
  // None of the refused writes may have reached the file.
  EXPECT_EQ(testing::read_file(folder / "secret.txt"), "keep out");

  // A link inside the scope that points outside is refused for both reading and writing, so the
  // scope check looks at where a link leads, not only at its name.
  ASSERT_EQ(::symlink((folder / "secret.txt").c_str(), (inside + "/leak.md").c_str()), 0);
  EXPECT_EQ(error_of(run("read_text_file", {{"path", inside + "/leak.md"}})), "forbidden path: " + inside + "/leak.md");
  EXPECT_EQ(error_of(write(inside + "/leak.md", {'x'})), "forbidden path: " + inside + "/leak.md");
  EXPECT_EQ(testing::read_file(folder / "secret.txt"), "keep out");

  // A sibling folder whose name holds bracket characters stays outside the scope; only the error
  // prefix is compared.
  folder.make_file("in[side]/x.md");
  EXPECT_TRUE(contains(error_of(run("read_text_file", {{"path", folder / "in[side]/x.md"}})), "forbidden path: "));
}

// Errors read "cannot read file|cannot read folder|cannot write <path>: <cause>", where the cause
// is either the system's error text or a description of the wrong kind of entry.
TEST_F(FileSystemServiceTest, FailuresNameThePathAndTheCause) {
  std::string missing = inside + "/missing.md";
  EXPECT_EQ(error_of(run("read_text_file", {{"path", missing}})),
            "cannot read file " + missing + ": No such file or directory");
  EXPECT_EQ(error_of(run("read_text_file", {{"path", inside + "/sub"}})),
            "cannot read file " + inside + "/sub: it is a folder");
  EXPECT_EQ(error_of(run("read_dir", {{"path", inside + "/a.md"}})),
            "cannot read folder " + inside + "/a.md: it is not a folder");
  EXPECT_EQ(error_of(run("read_dir", {{"path", missing}})),
            "cannot read folder " + missing + ": No such file or directory");
  EXPECT_EQ(error_of(write(inside + "/sub", {'x'})), "cannot write " + inside + "/sub: it is a folder");
  // Missing parent folders are not created; the cause says the folder could not be opened.
  EXPECT_EQ(error_of(write(inside + "/no/such/folder.md", {'x'})),
            "cannot write " + inside + "/no/such/folder.md: cannot open its folder: No such file or directory");
}

// Argument errors name the offending key and the command, then the parser's own message.
TEST_F(FileSystemServiceTest, BadArgumentsAreRefusedClearly) {
  const std::string prefix = "invalid args `path` for command `read_dir`: ";
  EXPECT_EQ(error_of(run("read_dir", Json::object())), prefix + "command read_dir missing required key path");
  EXPECT_EQ(error_of(run("read_dir", {{"path", 7}})), prefix + "type must be string, but is number");
  EXPECT_EQ(error_of(run("read_dir", {{"path", inside}, {"options", "x"}})),
            "invalid args `options` for command `read_dir`: type must be object, but is string");
  // A null options value counts as no options.
  EXPECT_FALSE(run("read_dir", {{"path", inside}, {"options", nullptr}}).is_error);

  // A read with a bytes payload has no JSON object to take the path from, so it is refused.
  InvokeMessage bytes_read;
  bytes_read.command = "read_text_file";
  bytes_read.payload = Bytes{'x'};
  EXPECT_EQ(error_of(*run_file_system_command(scope, bytes_read)),
            "invalid args `path` for command `read_text_file`: command read_text_file expected a value for key "
            "path but the IPC call used a bytes payload");

  // A write needs the path header even when the body is present.
  InvokeMessage no_header;
  no_header.command = "write_text_file";
  no_header.payload = Bytes{'x'};
  EXPECT_EQ(error_of(*run_file_system_command(scope, no_header)),
            "invalid args `path` for command `write_text_file`: command write_text_file missing required header path");

  // A JSON payload is refused for a write even with a valid path header, and the target file keeps
  // its old content.
  InvokeMessage json_write;
  json_write.command = "write_text_file";
  json_write.payload = Json{{"path", inside + "/a.md"}};
  json_write.headers.add("path", percent_encode(inside + "/a.md"));
  EXPECT_EQ(error_of(*run_file_system_command(scope, json_write)),
            "invalid args for command `write_text_file`: command write_text_file expected a raw body of bytes but the "
            "IPC call used a JSON payload");
  EXPECT_EQ(testing::read_file(inside + "/a.md"), "# A");
}

// Empty object, "null" and an empty header all mean the defaults, which replace the content: after
// B, C and D the file holds "D", and append then makes it "D+".
TEST_F(FileSystemServiceTest, WriteOptions) {
  std::string file = inside + "/a.md";
  EXPECT_FALSE(write(file, {'B'}, "{}").is_error);
  EXPECT_FALSE(write(file, {'C'}, "null").is_error);
  EXPECT_FALSE(write(file, {'D'}, "").is_error);
  EXPECT_EQ(testing::read_file(file), "D");
  EXPECT_FALSE(write(file, {'+'}, R"({"append": true})").is_error);
  EXPECT_EQ(testing::read_file(file), "D+");

  const std::string invalid = "invalid args `options` for command `write_text_file`: ";
  // 4096 is 0o10000, one above the 0o7777 limit. Every case except the last must write nothing;
  // the last (append without create on an existing file) is expected to succeed, so the file ends
  // as "D+X".
  const std::pair<const char*, std::string> refused[] = {
      {"{", invalid + "the header is not valid JSON: parse error"},
      {"undefined", invalid + "the header is not valid JSON: parse error"},
      {"[]", invalid + "the header holds array, not a JSON object"},
      {R"({"append": "yes"})", invalid + "`append`: type must be boolean, but is string"},
      {R"({"mode": -1})", invalid + "`mode`: must be permission bits from 0 to 0o7777"},
      {R"({"mode": 4096})", invalid + "`mode`: must be permission bits from 0 to 0o7777"},
      {R"({"truncate": false})", invalid + "`truncate`: no such write option"},
      {R"({"createNew": true})", "cannot write " + file + ": the file exists already"},
      {R"({"create": false, "append": true})", ""},
  };
  for (const auto& [options, cause] : refused) {
    auto reply = write(file, {'X'}, options);
    // An empty cause marks the one case expected to succeed; its reply is not checked.
    if (cause.empty()) continue;
    EXPECT_TRUE(error_of(reply).starts_with(cause)) << options << " -> " << error_of(reply);
  }
  EXPECT_EQ(testing::read_file(file), "D+X");

  std::string missing = inside + "/new.md";
  // With create false a missing file is not made and the system's "No such file" text comes back.
  EXPECT_TRUE(contains(error_of(write(missing, {'x'}, R"({"create": false})")), "No such file or directory"));
  EXPECT_FALSE(std::filesystem::exists(missing));
  // 384 is 0o600 (6 × 64), so the new file must be readable and writable by its owner only.
  EXPECT_FALSE(write(missing, {'x'}, R"({"createNew": true, "mode": 384})").is_error);
  struct stat info {};
  ASSERT_EQ(::stat(missing.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// An allow entry admits a folder beside the scope, and a deny entry removes part of the scope; the
// deny wins even though the fixture's scope covers that folder.
TEST_F(FileSystemServiceTest, GrantedPathsAdmitBesideTheScopeAndDeniedOnesWin) {
  folder.make_file("granted/deep/g.md", "granted");
  folder.make_file("inside/private/p.md", "private");
  GrantedPaths granted;
  granted.allow.push_back(*FileScope::entry_for_pattern(folder / "granted/**"));
  granted.deny.push_back(*FileScope::entry_for_pattern(inside + "/private/**"));
  auto read = [&](const std::string& path) {
    InvokeMessage message;
    message.command = "read_text_file";
    message.payload = Json{{"path", path}};
    // The third argument passes the granted entries next to the fixture's scope.
    return *run_file_system_command(scope, message, granted);
  };
  EXPECT_EQ(std::get<Bytes>(read(folder / "granted/deep/g.md").value), Bytes({'g', 'r', 'a', 'n', 't', 'e', 'd'}));
  EXPECT_EQ(error_of(read(inside + "/private/p.md")), "forbidden path: " + inside + "/private/p.md");
  // Granting one folder does not open the rest of the parent.
  EXPECT_EQ(error_of(read(folder / "secret.txt")), "forbidden path: " + folder / "secret.txt");
  // The rest of the scope is unaffected by the deny entry.
  EXPECT_FALSE(read(inside + "/a.md").is_error);
}

// "**" yields Reach::below and "*" yields Reach::children, with the base variable expanded first;
// an unknown variable, a non-string path and an object without a path give no entry.
TEST(GrantedPathEntry, ExpandsBaseDirectoriesOfPathPatterns) {
  auto object = [](Json path) {
    ScopeObject o;
    insert_scope_field(o, "path", std::move(path));
    return o;
  };
  auto home = granted_path_entry(object("$HOME/**"), "com.example.app");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->reach, FileScope::Reach::below);
  // The entry holds the resolved form of the home folder, so the comparison goes through
  // resolve_path too.
  EXPECT_EQ(home->path, *resolve_path(g_get_home_dir()));
  auto app_data = granted_path_entry(object("$APPDATA/*"), "com.example.app");
  ASSERT_TRUE(app_data);
  EXPECT_EQ(app_data->reach, FileScope::Reach::children);
  EXPECT_TRUE(app_data->path.ends_with("/com.example.app")) << app_data->path;
  EXPECT_FALSE(granted_path_entry(object("$NOWHERE/**"), "com.example.app"));
  EXPECT_FALSE(granted_path_entry(object(7), "com.example.app"));
  EXPECT_FALSE(granted_path_entry(ScopeObject{}, "com.example.app"));
}

// Hex digits may be either case, '+' stays a plus rather than a space, and a decoded byte need not
// be UTF-8. A truncated escape, non-hex digits and an encoded NUL are refused; in "%%41" the first
// percent is followed by "%4", so the whole text fails.
TEST(PercentDecode, IsStrict) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"%2Ftmp%2Fa%20b.md", "/tmp/a b.md"},
      {"%2ftmp%2fa", "/tmp/a"},
      {"plain-name_.!~*'()", "plain-name_.!~*'()"},
      {"%C3%A4+%25", "ä+%"},
      {"%FF", "\xff"},
      {"", ""},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"a%zz", std::nullopt},
      {"%00", std::nullopt},
      {"%%41", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    auto decoded = percent_decode(text);
    if (expected) {
      ASSERT_TRUE(decoded) << text;
      EXPECT_EQ(*decoded, *expected) << text;
    } else {
      EXPECT_FALSE(decoded) << text;
    }
  }
}

// A malformed escape in the path header is reported against the path argument with its own cause.
TEST_F(FileSystemServiceTest, InvalidPercentEncodingIsRefused) {
  InvokeMessage message;
  message.command = "write_text_file";
  message.payload = Bytes{'x'};
  message.headers.add("path", "%2Ftmp%2");
  EXPECT_EQ(error_of(*run_file_system_command(scope, message)),
            "invalid args `path` for command `write_text_file`: invalid percent-encoding");
}

TEST_F(FileSystemServiceTest, NamesThatAreNotUtf8AreLeftOutNeverMappedOntoAnother) {
  // With replacement characters the Latin-1 name would read as the second file's name.
  const std::string latin1 = folder.make_file("inside/caf\xe9.md", "latin-1 name");
  // This file's name is exactly what a lossy decoding of the Latin-1 name would produce.
  const std::string replaced = folder.make_file("inside/caf\uFFFD.md", "another file");
  // A folder whose name is two invalid bytes is left out as well.
  folder.make_folder("inside/\xff\xfe");
  auto reply = run("read_dir", {{"path", inside}});
  ASSERT_FALSE(reply.is_error) << error_of(reply);
  std::multiset<std::string> names;
  for (const auto& item : std::get<Json>(reply.value)) names.insert(item.at("name").get<std::string>());
  // A multiset catches duplicates: the replacement-character name must appear once, so the Latin-1
  // file was dropped and not mapped onto it.
  EXPECT_EQ(names, (std::multiset<std::string>{"a.md", "sub", "caf\uFFFD.md"}));

  const std::string other = "another file";
  // Reading and writing the replacement-character name touch only that file; the Latin-1 file
  // keeps its content.
  EXPECT_EQ(std::get<Bytes>(run("read_text_file", {{"path", replaced}}).value), Bytes(other.begin(), other.end()));
  ASSERT_FALSE(write(replaced, {'x'}).is_error);
  EXPECT_EQ(testing::read_file(latin1), "latin-1 name");
  // An error naming such a path is still valid JSON text.
  EXPECT_NO_THROW((void)Json(error_of(write(folder / "caf\xe9.md", {'x'}))).dump());
}

// The reply of a command and of the one after it, run in a child process; absent when the
// child gave no answer within a second (it is then killed, so a hang cannot stop the tests).
std::optional<std::pair<std::string, std::string>> two_answers_within_a_second(
    const std::function<CommandReply()>& command, const std::function<CommandReply()>& next) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  // The child runs both commands in turn, so a hang in the first one also withholds the second; it
  // sends both answers in one write, split by a newline, and leaves with _exit so the parent's
  // test state is not torn down twice.
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    auto describe = [](const CommandReply& reply) {
      return reply.is_error ? reply.error_text() : std::string("(success)");
    };
    std::string text = describe(command()) + '\n' + describe(next());
    ::_exit(::write(channel[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  pollfd ready{channel[0], POLLIN, 0};
  std::string text;
  // Waits up to 1000 ms for the first data; after that, reading continues until end of file, which
  // comes once the child has written and exited.
  const bool answered = ::poll(&ready, 1, 1000) == 1;
  if (answered) {
    char chunk[4096];
    for (ssize_t n; (n = ::read(channel[0], chunk, sizeof chunk)) > 0;) text.append(chunk, std::size_t(n));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(channel[0]);
  std::size_t line = text.find('\n');
  // No data in time, or text without the separating newline, counts as no answer.
  if (!answered || line == std::string::npos) return std::nullopt;
  return std::pair{text.substr(0, line), text.substr(line + 1)};
}

// Opening a FIFO for reading waits for a writer and /dev/zero never ends, so each refusal must
// come from the kind of entry, not from trying to read it; the next command proves the service
// still answers.
TEST_F(FileSystemServiceTest, FifosSocketsAndDevicesAreRefusedAtOnce) {
  const std::string fifo = inside + "/pipe.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string socket_path = inside + "/socket.md";
  int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  // A listening Unix socket gives the folder a real socket entry.
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 1), 0);
  // An endless source of zeros; without the right to make device files, the system's own.
  std::string device = inside + "/zero.md";
  // Without the right to make device nodes, the system's own zero device is used, and it needs its
  // own grant because /dev lies outside the scope.
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
    device = "/dev/zero";
    ASSERT_TRUE(scope.allow_file(device));
  }
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "it is a named pipe (FIFO), not a regular file"},
      {socket_path, "it is a socket, not a regular file"},
      {device, "it is a device, not a regular file"},
  };
  // A normal read, run in the same child right after each refused one.
  auto next = [&] { return run("read_text_file", {{"path", inside + "/a.md"}}); };
  // The folder that holds them lists them, as neither file nor folder.
  auto listing = run("read_dir", {{"path", inside}});
  ASSERT_FALSE(listing.is_error) << error_of(listing);
  // Pipe, socket and device entries report neither isFile nor isDirectory.
  for (const auto& item : std::get<Json>(listing.value)) {
    std::string name = item.at("name");
    if (name != "a.md" && name != "sub") {
      EXPECT_FALSE(item.at("isFile").get<bool>() || item.at("isDirectory").get<bool>()) << name;
    }
  }
  for (const auto& [path, refusal] : cases) {
    SCOPED_TRACE(path);
    auto read = two_answers_within_a_second([&] { return run("read_text_file", {{"path", path}}); }, next);
    ASSERT_TRUE(read) << "no answer within a second";
    EXPECT_EQ(read->first, "cannot read file " + path + ": " + refusal);
    EXPECT_EQ(read->second, "(success)");

    auto listed = two_answers_within_a_second([&] { return run("read_dir", {{"path", path}}); }, next);
    ASSERT_TRUE(listed) << "no answer within a second";
    // Only the first answer is checked for read_dir; the read and write cases above and below also
    // check the follow-up.
    EXPECT_EQ(listed->first, "cannot read folder " + path + ": it is not a folder");

    auto written = two_answers_within_a_second([&] { return write(path, {'x'}); }, next);
    ASSERT_TRUE(written) << "no answer within a second";
    EXPECT_EQ(written->first, "cannot write " + path + ": " + refusal);
    EXPECT_EQ(written->second, "(success)");
  }
  ::close(listening);
}

// Peak memory since the last reset, and a reset; zero where the system offers neither.
std::size_t peak_resident_bytes(bool reset) {
  std::ifstream status("/proc/self/status");
  std::size_t peak = 0;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) peak = std::stoul(line.substr(6)) * 1024;
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  return peak;
}

// Current resident memory from VmRSS in bytes, or 0 when the line is absent.
std::size_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// truncate makes sparse files, so the 300 MiB and 64 MiB sizes cost no disk.
TEST_F(FileSystemServiceTest, FilesAboveTheSizeLimitAreRefusedUnread) {
  // Sparse: the sizes cost no disk.
  auto sized = [&](const std::string& name, std::uint64_t size) {
    std::string path = inside + "/" + name;
    folder.make_file("inside/" + name, "");
    EXPECT_EQ(::truncate(path.c_str(), off_t(size)), 0);
    return path;
  };
  // 300u << 20 is 314572800 bytes, the number the error must quote.
  const std::string huge = sized("huge.md", 300u << 20);
  // With a limit of 64 MiB (67108864 bytes), one byte more is 67108865, which the message still
  // rounds to "64.0 MiB".
  const std::string above = sized("above.md", max_text_file_size + 1);
  const std::string at_limit = sized("at-limit.md", max_text_file_size);

  // The baseline is taken first and the peak reset afterwards, so the peak covers only the refused
  // read.
  const std::size_t before = resident_bytes();
  (void)peak_resident_bytes(true);
  EXPECT_EQ(
      error_of(run("read_text_file", {{"path", huge}})),
      "cannot read file " + huge + ": it is too large to open: 314572800 bytes (300.0 MiB); the limit is 64.0 MiB");
  const std::size_t peak = peak_resident_bytes(false);
  // The check is skipped where /proc gives no numbers; a 16 MiB margin allows normal noise while
  // catching a 300 MiB read.
  if (peak != 0 && before != 0) {
    EXPECT_LT(peak, before + (16u << 20)) << "the file was read before it was refused";
  }

  EXPECT_EQ(
      error_of(run("read_text_file", {{"path", above}})),
      "cannot read file " + above + ": it is too large to open: 67108865 bytes (64.0 MiB); the limit is 64.0 MiB");
  // A file of exactly the limit is read in full, so only sizes above the limit are refused.
  auto read = run("read_text_file", {{"path", at_limit}});
  ASSERT_FALSE(read.is_error) << error_of(read);
  EXPECT_EQ(std::get<Bytes>(read.value).size(), max_text_file_size);
}

// Links whose targets stay inside the scope work for reading, listing and writing, and a write
// through a link changes the target while the link itself remains.
TEST_F(FileSystemServiceTest, LinksThatStayInsideTheScopeStillWork) {
  folder.make_file("inside/sub/b.md", "# B");
  ASSERT_EQ(::symlink("a.md", (inside + "/link.md").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (inside + "/sub-link").c_str()), 0);
  EXPECT_EQ(std::get<Bytes>(run("read_text_file", {{"path", inside + "/link.md"}}).value), (Bytes{'#', ' ', 'A'}));
  EXPECT_EQ(std::get<Bytes>(run("read_text_file", {{"path", inside + "/sub-link/b.md"}}).value),
            (Bytes{'#', ' ', 'B'}));
  auto listed = run("read_dir", {{"path", inside + "/sub-link"}});
  ASSERT_FALSE(listed.is_error) << error_of(listed);
  EXPECT_EQ(std::get<Json>(listed.value).size(), 1u);
  ASSERT_FALSE(write(inside + "/link.md", {'n', 'e', 'w'}).is_error);
  ASSERT_FALSE(write(inside + "/sub-link/b.md", {'n', 'e', 'w'}).is_error);
  EXPECT_EQ(testing::read_file(inside + "/a.md"), "new");
  EXPECT_EQ(testing::read_file(inside + "/sub/b.md"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(inside + "/link.md"));
}

// A dropped file admits only itself, not its siblings or its folder; a dropped folder admits
// itself and everything below. A dropped path that does not exist does not keep the others from
// being admitted.
TEST_F(FileSystemServiceTest, DroppedFilesAloneAndFoldersWithEverythingBelow) {
  FileScope dropped;
  folder.make_file("drop/file.md");
  folder.make_file("drop/sibling.md");
  folder.make_file("tree/deep/er/x.md");
  admit_dropped_paths(dropped, {folder / "drop/file.md", folder / "tree", folder / "tree/../missing-is-fine.md"});
  EXPECT_TRUE(dropped.is_allowed(folder / "drop/file.md"));
  EXPECT_FALSE(dropped.is_allowed(folder / "drop/sibling.md"));
  EXPECT_FALSE(dropped.is_allowed(folder / "drop"));
  EXPECT_TRUE(dropped.is_allowed(folder / "tree"));
  EXPECT_TRUE(dropped.is_allowed(folder / "tree/deep/er/x.md"));
}

// Names that differ only in case, other fs-like names and the empty name are declined by returning
// false, and no reply is sent for them.
TEST(FileSystemPlugin, ShapeAndCommandsItDeclines) {
  Plugin plugin = new_file_system_plugin();
  EXPECT_EQ(plugin.name, "fs");
  EXPECT_TRUE(plugin.page_script.empty());
  EXPECT_TRUE(plugin.setup);
  EXPECT_TRUE(plugin.hooks.on_drop);

  auto replies = std::make_shared<std::vector<CommandReply>>();
  ReplyChannel channel([replies](CommandReply r) { replies->push_back(std::move(r)); });
  auto request = [&](std::string command) {
    CommandRequest r;
    r.request_message.command = std::move(command);
    r.request_message.payload = Json{{"path", "/tmp"}};
    r.reply = channel;
    return r;
  };
  for (const char* other : {"remove", "read_file", "Read_Dir", "scope-app-index", ""})
    EXPECT_FALSE(plugin.command_handler(request(other))) << other;
  EXPECT_TRUE(replies->empty());

  // Without an application, or in one whose service was not set up, the call is answered,
  // not dropped.
  EXPECT_TRUE(plugin.command_handler(request("read_dir")));
  ASSERT_EQ(replies->size(), 1u);
  EXPECT_EQ(replies->back().error_text(), "the command `read_dir` has no application to run in");
  testing::FakePlatform platform;
  // The application is built without running the plugin's setup, so it has no FileScope state.
  Application app(ApplicationBuilder{}, testing::service_test_context(), platform);
  auto in_app = request("read_dir");
  in_app.request_message.webview.app = &app;
  ReplyChannel second([replies](CommandReply r) { replies->push_back(std::move(r)); });
  in_app.reply = second;
  EXPECT_TRUE(plugin.command_handler(std::move(in_app)));
  ASSERT_EQ(replies->size(), 2u);
  EXPECT_EQ(replies->back().error_text(), "the file-system service is not set up");
}

// Setup installs an empty FileScope as application state, so nothing is readable until a drop adds
// a folder; commands the plugin does not handle stay declined afterwards.
TEST(FileSystemPlugin, SetUpInAnApplicationItsScopeGrowsByDrops) {
  testing::TemporaryFolder folder;
  folder.make_file("dropped/deep/x.md", "x");
  testing::FakePlatform platform;
  Application app(ApplicationBuilder{}, testing::service_test_context(), platform);
  Plugin plugin = new_file_system_plugin();
  plugin.setup(app);
  ASSERT_NE(app.state<FileScope>(), nullptr);
  EXPECT_TRUE(app.state<FileScope>()->allowed().empty());

  const std::string file = folder / "dropped/deep/x.md";
  auto before = testing::call_service(plugin, app, "read_text_file", Json{{"path", file}});
  EXPECT_TRUE(before.handled);
  EXPECT_EQ(before.error(), "forbidden path: " + file);

  plugin.hooks.on_drop(app, {folder / "dropped"});
  auto after = testing::call_service(plugin, app, "read_text_file", Json{{"path", file}});
  ASSERT_FALSE(after.is_error()) << after.error();
  EXPECT_EQ(std::get<Bytes>(after.reply->value), Bytes{'x'});
  EXPECT_FALSE(testing::call_service(plugin, app, "remove", Json{{"path", file}}).handled);
}

TEST(BaseDirectories, VariablesResolveToTheDesktopsFolders) {
  const std::string id = "com.example.app";
  const std::string data = g_get_user_data_dir();
  const std::pair<const char*, std::string> cases[] = {
      {"$HOME", g_get_home_dir()},
      {"$HOME/**", std::string(g_get_home_dir()) + "/**"},
      {"$CONFIG/*", std::string(g_get_user_config_dir()) + "/*"},
      {"$DATA", data},
      {"$CACHE", g_get_user_cache_dir()},
      {"$TEMP", g_get_tmp_dir()},
      {"$FONT", data + "/fonts"},
      {"$APPCONFIG", std::string(g_get_user_config_dir()) + "/" + id},
      {"$APPDATA/**", data + "/" + id + "/**"},
      {"$APPLOCALDATA", data + "/" + id},
      {"$APPCACHE/*", std::string(g_get_user_cache_dir()) + "/" + id + "/*"},
      {"$APPLOG", data + "/" + id + "/logs"},
      {"/srv/plain/**", "/srv/plain/**"},
  };
  for (const auto& [pattern, expected] : cases) {
    auto expanded = expand_base_directory(pattern, id);
    ASSERT_TRUE(expanded) << pattern << ": " << expanded.error();
    EXPECT_EQ(*expanded, expected) << pattern;
  }
  // These only need to resolve to an absolute path; their exact folders are not asserted.
  for (const char* variable : {"$EXE", "$RESOURCE", "$RUNTIME", "$LOG", "$LOCALDATA"}) {
    auto folder = base_directory(variable, id);
    ASSERT_TRUE(folder) << variable;
    EXPECT_TRUE(folder->starts_with("/")) << variable << ": " << *folder;
  }
  // Only whole known names expand: a wrong case, an extra letter, a bare "$" and a name with a
  // digit appended are all refused.
  for (const char* unknown : {"$APP", "$HOMEX", "$home", "$", "$APPDATA2/x"}) {
    auto expanded = expand_base_directory(unknown, id);
    EXPECT_FALSE(expanded) << unknown;
  }
}

}  // namespace
}  // namespace kol
