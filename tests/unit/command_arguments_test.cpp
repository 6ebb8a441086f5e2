/*
 * Tests ArgumentReader, which reads named arguments from a command's JSON payload or from its
 * headers and keeps only the first refusal as its failure. Also tests read_string_argument, which
 * uses it. message builds an InvokeMessage for command "demo" from a payload and header pairs.
 */
#include "framework/command_arguments.h"

#include <gtest/gtest.h>

namespace kol {
namespace {

InvokeMessage message(Payload payload, std::vector<std::pair<std::string, std::string>> headers = {}) {
  InvokeMessage m;
  m.command = "demo";
  m.payload = std::move(payload);
  for (auto& [name, value] : headers) m.headers.add(name, value);
  return m;
}

// "(none)" stands in when the reader has recorded no failure.
std::string failure_of(const ArgumentReader& args) { return args.failure() ? args.failure()->message : "(none)"; }

TEST(ArgumentReader, OptionalArgumentsMayBeAbsentOrNullRequiredOnesMayNot) {
  // A null value counts as absent for optional_text. A missing flag takes its default. A missing
  // object reads as one with no keys.
  InvokeMessage m = message(Json{{"title", nullptr}, {"name", "x"}});
  ArgumentReader args(m);
  EXPECT_EQ(args.optional_text("title"), std::nullopt);
  EXPECT_FALSE(args.flag("missing"));
  EXPECT_TRUE(args.flag("missing", true));
  EXPECT_EQ(args.object("options").keys(), std::vector<std::string>{});
  EXPECT_EQ(args.text("name"), "x");
  EXPECT_FALSE(args.failure());

  // A null payload counts as no arguments.
  InvokeMessage empty = message(Json());
  ArgumentReader none(empty);
  EXPECT_EQ(none.optional_text("title"), std::nullopt);
  EXPECT_FALSE(none.failure());
}

TEST(ArgumentReader, EachRefusalNamesTheArgumentAndTheFirstOneStays) {
  using Read = void (*)(ArgumentReader&);
  // Each case gives a payload, the reads to make, and the expected failure. The format is "invalid
  // args `key` for command `demo`: cause".
  const std::tuple<Payload, Read, std::string> cases[] = {
      {Json::object(), [](ArgumentReader& a) { (void)a.text("name"); },
       "invalid args `name` for command `demo`: command demo missing required key name"},
      {Json{{"name", nullptr}}, [](ArgumentReader& a) { (void)a.text("name"); },
       "invalid args `name` for command `demo`: type must be string, but is null"},
      {Bytes{'x'}, [](ArgumentReader& a) { (void)a.optional_text("title"); },
       "invalid args `title` for command `demo`: command demo expected a value for key title but the IPC call used "
       "a bytes payload"},
      {Json::array(), [](ArgumentReader& a) { (void)a.flag("multiple"); },
       "invalid args `multiple` for command `demo`: command demo expected an object of arguments, not array"},
      {Json{{"multiple", 1}, {"title", 2}},
       [](ArgumentReader& a) {
         (void)a.flag("multiple");
         (void)a.optional_text("title");
       },
       "invalid args `multiple` for command `demo`: type must be boolean, but is number"},
      {Json{{"options", {{"directory", "yes"}}}},
       [](ArgumentReader& a) { (void)a.object("options").flag("directory"); },
       "invalid args `options` for command `demo`: `directory`: type must be boolean, but is string"},
      {Json{{"options", 5}}, [](ArgumentReader& a) { (void)a.object("options").flag("directory"); },
       "invalid args `options` for command `demo`: type must be object, but is number"},
      {Json::object(), [](ArgumentReader& a) { (void)a.body(); },
       "invalid args for command `demo`: command demo expected a raw body of bytes but the IPC call used a JSON "
       "payload"},
  };
  for (const auto& [payload, read, expected] : cases) {
    InvokeMessage m = message(payload);
    ArgumentReader args(m);
    read(args);
    EXPECT_EQ(failure_of(args), expected);
  }
}

TEST(ArgumentReader, HeadersCarryTheArgumentsOfARawBody) {
  // Header names ignore case, so "path" finds "Path". Header values come back as sent, without
  // percent-decoding. The options header is parsed as a JSON object.
  InvokeMessage m = message(Bytes{'b'}, {{"Path", "%2Fa"}, {"options", R"({"append": true})"}});
  ArgumentReader args(m);
  EXPECT_EQ(args.required_header("path"), "%2Fa");
  EXPECT_EQ(args.body(), Bytes{'b'});
  ArgumentReader options = args.header_object("options");
  EXPECT_TRUE(options.flag("append"));
  EXPECT_EQ(options.keys(), std::vector<std::string>{"append"});
  EXPECT_FALSE(args.failure());

  // Here both the path header is missing and the options header is wrong. The first reader reports
  // only path, and a fresh reader shows the options error.
  InvokeMessage bad = message(Bytes{}, {{"options", "[1]"}});
  ArgumentReader refused(bad);
  (void)refused.required_header("path");
  (void)refused.header_object("options");
  EXPECT_EQ(failure_of(refused), "invalid args `path` for command `demo`: command demo missing required header path");
  ArgumentReader second(bad);
  (void)second.header_object("options");
  EXPECT_EQ(failure_of(second), "invalid args `options` for command `demo`: the header holds array, not a JSON object");
}

TEST(ReadStringArgument, IsTheReadersRequiredText) {
  InvokeMessage m = message(Json{{"name", "Welt"}});
  // The message uses the command name passed in, not the message's own "demo".
  EXPECT_EQ(read_string_argument("greet", "name", m).value(), "Welt");
  EXPECT_EQ(read_string_argument("greet", "other", m).error(),
            "invalid args `other` for command `greet`: command greet missing required key other");
}

}  // namespace
}  // namespace kol
