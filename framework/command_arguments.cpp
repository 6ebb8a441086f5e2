/*
 * Implements ArgumentReader, which reads a command's arguments from an InvokeMessage's JSON
 * payload or its headers. It keeps a single refusal, the first one. Readers made for object
 * arguments and header objects share the parent's failure slot through a shared_ptr, so their
 * refusals surface in the top reader's failure(). JSON in the message is borrowed, not copied, so
 * the message must outlive every reader made from it.
 */
#include "framework/command_arguments.h"

namespace kol {

namespace {

// nlohmann prefixes "[json.exception.type_error.302] "; the cause is what follows.
std::string json_error_cause(const Json::exception& e) {
  std::string what = e.what();
  // Example: "[json.exception.type_error.302] type must be string, but is number" yields "type
  // must be string, but is number"; a text without "] " stays whole.
  std::size_t bracket = what.find("] ");
  return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

const Json& empty_object() {
  static const Json empty = Json::object();
  return empty;
}

// Not owned: the request outlives the reader.
std::shared_ptr<const Json> borrowed(const Json& json) {
  // The aliasing constructor with an empty owner gives a pointer that deletes nothing, so the Json
  // must stay alive elsewhere.
  return std::shared_ptr<const Json>(std::shared_ptr<void>(), &json);
}

std::shared_ptr<const Json> top_level_object(const InvokeMessage& message) {
  const Json* json = std::get_if<Json>(&message.payload);
  if (json == nullptr) return nullptr;
  // A null payload reads as an empty object, so every optional argument is simply absent; a bytes
  // payload leaves object_ null.
  return borrowed(json->is_null() ? empty_object() : *json);
}

}  // namespace

std::string invalid_args(std::string_view command, std::string_view key, std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(cause);
}

ArgumentReader::ArgumentReader(const InvokeMessage& message) : ArgumentReader(message.command, message) {}

ArgumentReader::ArgumentReader(std::string_view command, const InvokeMessage& message)
    : command_(command), message_(&message), object_(top_level_object(message)) {}

ArgumentReader::ArgumentReader(const ArgumentReader& outer, std::string key, std::shared_ptr<const Json> object)
    : command_(outer.command_),
      message_(outer.message_),
      object_(std::move(object)),
      outer_key_(std::move(key)),
      failure_(outer.failure_) {}

void ArgumentReader::refuse(std::string_view key, std::string_view cause) {
  if (*failure_) return;
  // A member reader puts its outer key in the key slot and the member in the cause; e.g. outer
  // `options`, member `directory` gives "invalid args `options` for command `c`: `directory`: type
  // must be boolean, …".
  if (outer_key_.empty())
    *failure_ = make_error(invalid_args(command_, key, cause));
  else
    *failure_ = make_error(invalid_args(command_, outer_key_, "`" + std::string(key) + "`: " + std::string(cause)));
}

const Json* ArgumentReader::find(std::string_view key) {
  if (!object_) {
    refuse(key, "command " + command_ + " expected a value for key " + std::string(key) +
                    " but the IPC call used a bytes payload");
    return nullptr;
  }
  if (!object_->is_object()) {
    refuse(key, "command " + command_ + " expected an object of arguments, not " + object_->type_name());
    return nullptr;
  }
  auto it = object_->find(key);
  // Null counts as absent here, unlike in text(), where a null value reaches typed and is refused
  // as the wrong type.
  if (it == object_->end() || it->is_null()) return nullptr;
  return &*it;
}

template <class T>
std::optional<T> ArgumentReader::typed(std::string_view key, const Json& value) {
  try {
    // Only type errors are caught; a mismatch such as a number where a string is wanted arrives
    // this way.
    return value.get<T>();
  } catch (const Json::type_error& e) {
    refuse(key, json_error_cause(e));
    return std::nullopt;
  }
}

std::string ArgumentReader::text(std::string_view key) {
  if (!object_) {
    find(key);  // refuses the bytes payload
    return {};
  }
  // Required: null is a value of the wrong type, and arguments that are no object have no keys.
  auto it = object_->is_object() ? object_->find(key) : object_->end();
  if (it == object_->end()) {
    refuse(key, "command " + command_ + " missing required key " + std::string(key));
    return {};
  }
  return typed<std::string>(key, *it).value_or(std::string());
}

std::optional<std::string> ArgumentReader::optional_text(std::string_view key) {
  const Json* value = find(key);
  return value ? typed<std::string>(key, *value) : std::nullopt;
}

bool ArgumentReader::flag(std::string_view key, bool fallback) {
  const Json* value = find(key);
  return value ? typed<bool>(key, *value).value_or(fallback) : fallback;
}

ArgumentReader ArgumentReader::object(std::string_view key) {
  const Json* value = find(key);
  if (value && !value->is_object()) {
    // Called only for its refusal: get<object_t> fails with a type error naming the actual type,
    // and the value is then treated as absent.
    typed<Json::object_t>(key, *value);
    value = nullptr;
  }
  // The child shares failure_ and borrows the member's Json, so it must not outlive the message.
  return ArgumentReader(*this, std::string(key), borrowed(value ? *value : empty_object()));
}

const Json* ArgumentReader::optional_value(std::string_view key) { return find(key); }

std::vector<std::string> ArgumentReader::keys() const {
  std::vector<std::string> keys;
  if (object_ && object_->is_object())
    for (const auto& [key, value] : object_->items()) keys.push_back(key);
  return keys;
}

std::optional<std::string> ArgumentReader::header(std::string_view name) const {
  const std::string* value = message_->headers.find(name);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::string ArgumentReader::required_header(std::string_view name) {
  auto value = header(name);
  if (!value) refuse(name, "command " + command_ + " missing required header " + std::string(name));
  return value.value_or(std::string());
}

ArgumentReader ArgumentReader::header_object(std::string_view name) {
  auto text = header(name);
  // The parsed object exists nowhere in the message, so the child reader owns it through this
  // shared_ptr.
  auto object = std::make_shared<Json>(Json::object());
  if (text && !text->empty()) {
    try {
      Json parsed = Json::parse(*text);
      if (parsed.is_object())
        *object = std::move(parsed);
      else if (!parsed.is_null())
        refuse(name, "the header holds " + std::string(parsed.type_name()) + ", not a JSON object");
    } catch (const Json::parse_error& e) {
      refuse(name, "the header is not valid JSON: " + json_error_cause(e));
    }
  }
  return ArgumentReader(*this, std::string(name), std::move(object));
}

const Bytes& ArgumentReader::body() {
  static const Bytes none;
  if (const auto* bytes = std::get_if<Bytes>(&message_->payload)) return *bytes;
  // Set directly rather than through refuse, since this text names no argument.
  if (!*failure_)
    *failure_ = make_error("invalid args for command `" + command_ + "`: command " + command_ +
                           " expected a raw body of bytes but the IPC call used a JSON payload");
  return none;
}

Result<std::string> read_string_argument(std::string_view command, std::string_view key,
                                         const InvokeMessage& request_message) {
  ArgumentReader args(command, request_message);
  std::string text = args.text(key);
  if (args.failure()) return *args.failure();
  return text;
}

}  // namespace kol
