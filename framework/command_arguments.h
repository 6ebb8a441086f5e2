#pragma once
// Reading a command's arguments, with the "invalid args" texts the page receives.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "framework/command.h"

namespace kol {

// "invalid args `{key}` for command `{command}`: {cause}"
std::string invalid_args(std::string_view command, std::string_view key, std::string_view cause);

// The one reader of every command's arguments: a JSON object keyed by argument name (null
// counts as empty), or headers beside a raw body. Optional arguments may be absent or null.
// The reader keeps the first refusal and gives fallbacks meanwhile, so a command reads
// everything, then checks `failure()` once. Every refusal names the argument:
//   missing:        "command {c} missing required key {k}"
//   raw bytes:      "command {c} expected a value for key {k} but the IPC call used a bytes payload"
//   another type:   the JSON reader's type error, "type must be string, but is number"
// A member of an object argument is named in the cause: "`directory`: type must be boolean, …".
class ArgumentReader {
 public:
  explicit ArgumentReader(const InvokeMessage& message);
  ArgumentReader(std::string_view command, const InvokeMessage& message);

  const std::string& command() const { return command_; }

  std::string text(std::string_view key);
  std::optional<std::string> optional_text(std::string_view key);
  bool flag(std::string_view key, bool fallback = false);
  // An optional object argument; its members are read through the reader it gives, whose
  // refusals land here. Absent: a reader of an empty object.
  ArgumentReader object(std::string_view key);
  // An optional argument of a shape of its own (a list, say); absent or null: nullptr.
  const Json* optional_value(std::string_view key);
  // The keys this reader's object holds, for refusing unknown ones.
  std::vector<std::string> keys() const;

  // Arguments that travel in headers, beside a raw body.
  std::optional<std::string> header(std::string_view name) const;
  std::string required_header(std::string_view name);
  // The header's text as a JSON object, read like an object argument; absent or empty: empty.
  ArgumentReader header_object(std::string_view name);
  // The raw body; a JSON payload is refused.
  const Bytes& body();

  // The first refusal, with the whole "invalid args" text.
  void refuse(std::string_view key, std::string_view cause);
  const std::optional<Error>& failure() const { return *failure_; }

 private:
  ArgumentReader(const ArgumentReader& outer, std::string key, std::shared_ptr<const Json> object);
  // The argument's value; absent or null: nullptr. Refuses a bytes payload or a JSON payload
  // that is no object.
  const Json* find(std::string_view key);
  template <class T>
  std::optional<T> typed(std::string_view key, const Json& value);

  std::string command_;
  const InvokeMessage* message_;
  std::shared_ptr<const Json> object_;  // null: the payload is raw bytes
  std::string outer_key_;               // set for the reader of an object argument's members
  std::shared_ptr<std::optional<Error>> failure_ = std::make_shared<std::optional<Error>>();
};

// The text argument `key` of a JSON payload; the error is the page's "invalid args" text.
Result<std::string> read_string_argument(std::string_view command, std::string_view key,
                                         const InvokeMessage& request_message);

}  // namespace kol
