#include "framework/services/dialog.h"

#include <utility>

#include "framework/application.h"
#include "framework/file_scope.h"
#include "framework/text_encoding.h"

namespace kol::page_scripts {
extern const std::string_view dialog;
}

namespace kol {

namespace {

// Reading the page's arguments: every key is optional unless said otherwise; null counts as
// absent. A wrong type is refused with a text that names the key; the reader keeps the first
// such refusal and gives fallbacks meanwhile, so a command reads everything, then checks once.
class ArgsReader {
 public:
  ArgsReader(const Json& object, std::string command, std::string where)
      : object_(object), command_(std::move(command)), where_(std::move(where)) {}

  Error error(const std::string& detail) const {
    return make_error("invalid args " + where_ + "for command `" + command_ + "`: " + detail);
  }
  void fail(const std::string& detail) {
    if (!failure_) failure_ = error(detail);
  }
  const std::optional<Error>& failure() const { return failure_; }

  const Json* find(const char* key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  bool boolean(const char* key) {
    const Json* value = find(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    fail(std::string("`") + key + "` must be a boolean");
    return false;
  }

  std::optional<std::string> text(const char* key) {
    const Json* value = find(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    fail(std::string("`") + key + "` must be a string");
    return std::nullopt;
  }

 private:
  const Json& object_;
  std::string command_;
  std::string where_;
  std::optional<Error> failure_;
};

// The command's arguments as a JSON object (an absent body counts as empty).
Result<Json> json_args(const CommandRequest& request) {
  const auto& command = request.request_message.command;
  const Json* args = std::get_if<Json>(&request.request_message.payload);
  if (!args) return make_error("invalid args for command `" + command + "`: expected JSON arguments");
  if (args->is_null()) return Json::object();
  if (!args->is_object()) return make_error("invalid args for command `" + command + "`: expected an object");
  return *args;
}

// The member "options" as an object; an absent one gives the defaults.
Result<Json> options_of(const Json& args, const std::string& command) {
  auto it = args.find("options");
  if (it == args.end() || it->is_null()) return Json::object();
  if (!it->is_object()) return make_error("invalid args `options` for command `" + command + "`: expected an object");
  return *it;
}

// An extension ends up in the chosen file's name; a separator in it would move the file
// somewhere the user never picked.
bool is_plain_extension(const std::string& extension) {
  return !extension.empty() && extension.find_first_of("/\\") == std::string::npos &&
         extension.find('\0') == std::string::npos;
}

std::vector<DialogFilter> read_filters(ArgsReader& reader) {
  std::vector<DialogFilter> filters;
  const Json* list = reader.find("filters");
  if (!list) return filters;
  if (!list->is_array()) {
    reader.fail("`filters` must be a list");
    return filters;
  }
  for (const Json& item : *list) {
    auto name = item.is_object() ? item.find("name") : item.end();
    auto extensions = item.is_object() ? item.find("extensions") : item.end();
    if (!item.is_object() || name == item.end() || !name->is_string() || extensions == item.end() ||
        !extensions->is_array()) {
      reader.fail("each filter must be an object with a string `name` and a list `extensions`");
      return filters;
    }
    DialogFilter filter{name->get<std::string>(), {}};
    for (const Json& extension : *extensions) {
      if (!extension.is_string()) {
        reader.fail("a filter's `extensions` must be a list of strings");
        return filters;
      }
      auto text = extension.get<std::string>();
      if (!is_plain_extension(text)) {
        reader.fail("the extension \"" + text + "\" must be non-empty and hold no path separator");
        return filters;
      }
      filter.extensions.push_back(std::move(text));
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Widens the FileScope by the user's choice. Without a file-system service there is no scope
// to widen.
Result<void> admit_file(Application& app, const std::string& path) {
  FileScope* scope = app.state<FileScope>();
  return scope ? scope->allow_file(path) : Result<void>();
}

Result<void> admit_directory(Application& app, const std::string& path, bool recursive) {
  FileScope* scope = app.state<FileScope>();
  return scope ? scope->allow_directory(path, recursive) : Result<void>();
}

Error admission_failed(const std::string& path, const std::string& error) {
  return make_error("could not allow access to " + valid_utf8(path) + ": " + error);
}

// The page names files by JSON text: a path that is no UTF-8 would reach it changed, and the
// changed path may name another file.
Result<void> check_utf8(const std::string& path) {
  if (is_valid_utf8(path)) return {};
  return make_error("the chosen path is not valid UTF-8 and cannot be opened here: " + valid_utf8(path));
}

Result<Json> open_dialog(Application& app, const Json& args) {
  auto options = options_of(args, "open");
  if (!options) return make_error(options.error());
  ArgsReader reader(*options, "open", "`options` ");
  OpenDialogOptions dialog;
  dialog.directory = reader.boolean("directory");
  dialog.multiple = reader.boolean("multiple");
  bool recursive = reader.boolean("recursive");
  dialog.title = reader.text("title");
  dialog.default_path = reader.text("defaultPath");
  dialog.filters = read_filters(reader);
  if (reader.failure()) return *reader.failure();

  auto chosen = app.platform().show_open_dialog(dialog);
  if (!chosen || chosen->empty()) return Json(nullptr);
  if (!dialog.multiple) chosen->resize(1);

  for (const auto& path : *chosen)
    if (auto text = check_utf8(path); !text) return make_error(text.error());
  for (const auto& path : *chosen) {
    auto admitted = dialog.directory ? admit_directory(app, path, recursive) : admit_file(app, path);
    if (!admitted) return admission_failed(path, admitted.error());
  }
  if (!dialog.multiple) return Json(chosen->front());
  return Json(*chosen);
}

Result<Json> save_dialog(Application& app, const Json& args) {
  auto options = options_of(args, "save");
  if (!options) return make_error(options.error());
  ArgsReader reader(*options, "save", "`options` ");
  SaveDialogOptions dialog;
  dialog.title = reader.text("title");
  dialog.default_path = reader.text("defaultPath");
  dialog.filters = read_filters(reader);
  if (reader.failure()) return *reader.failure();

  auto chosen = app.platform().show_save_dialog(dialog);
  if (!chosen || chosen->empty()) return Json(nullptr);
  if (auto text = check_utf8(*chosen); !text) return make_error(text.error());
  auto admitted = admit_file(app, *chosen);
  if (!admitted) return admission_failed(*chosen, admitted.error());
  return Json(*chosen);
}

MessageKind message_kind(ArgsReader& reader) {
  auto kind = reader.text("kind");
  if (!kind || *kind == "info") return MessageKind::info;
  if (*kind == "warning") return MessageKind::warning;
  if (*kind == "error") return MessageKind::error;
  reader.fail("`kind` must be \"info\", \"warning\" or \"error\", not \"" + *kind + "\"");
  return MessageKind::info;
}

std::vector<std::string> read_buttons(ArgsReader& reader) {
  std::vector<std::string> buttons;
  const Json* list = reader.find("buttons");
  if (!list) return buttons;
  if (!list->is_array() || list->empty()) {
    reader.fail("`buttons` must be a non-empty list of texts");
    return buttons;
  }
  for (const Json& item : *list) {
    if (!item.is_string() || item.get_ref<const std::string&>().empty()) {
      reader.fail("each of `buttons` must be a non-empty text");
      return {};
    }
    buttons.push_back(item.get<std::string>());
  }
  return buttons;
}

// Without `buttons` the box only tells and answers null once it is closed; with them it asks
// and answers the index of the button chosen, or null when it was closed without a choice.
Result<Json> message_dialog(Application& app, const Json& args) {
  ArgsReader reader(args, "message", "");
  MessageDialogOptions dialog;
  auto message = reader.text("message");
  dialog.title = reader.text("title");
  dialog.kind = message_kind(reader);
  dialog.ok_label = reader.text("okLabel");
  dialog.buttons = read_buttons(reader);
  if (reader.failure()) return *reader.failure();
  if (!message) return reader.error("missing required key `message`");
  dialog.message = std::move(*message);

  auto chosen = app.platform().show_message_dialog(dialog);
  if (dialog.buttons.empty() || !chosen || *chosen >= dialog.buttons.size()) return Json(nullptr);
  return Json(*chosen);
}

// Runs on a worker: the platform's dialogs block it until the user answers.
bool handle_dialog_command(CommandRequest request) {
  const std::string& command = request.request_message.command;
  Result<Json> (*run)(Application&, const Json&) = nullptr;
  if (command == "open")
    run = open_dialog;
  else if (command == "save")
    run = save_dialog;
  else if (command == "message")
    run = message_dialog;
  else
    return false;

  Application* app = request.request_message.webview.app;
  if (!app) {
    reply_with_error(request.reply, "the command `" + command + "` has no application to run in");
    return true;
  }
  auto args = json_args(request);
  auto answer = args ? run(*app, *args) : Result<Json>(Error{args.error()});
  if (answer)
    request.reply.send(CommandReply::json(std::move(*answer)));
  else
    reply_with_error(request.reply, answer.error());
  return true;
}

}  // namespace

std::optional<std::string> default_save_extension(const std::vector<DialogFilter>& filters,
                                                  std::optional<std::size_t> selected) {
  std::size_t index = selected.value_or(0);
  if (index >= filters.size() || filters[index].extensions.empty()) return std::nullopt;
  const std::string& extension = filters[index].extensions.front();
  if (extension.empty() || extension == "*") return std::nullopt;
  return extension;
}

std::string with_default_extension(std::string_view name, std::string_view extension) {
  std::string result(name);
  std::size_t start = name.rfind('/');
  start = start == std::string_view::npos ? 0 : start + 1;
  std::string_view last = name.substr(start);
  if (extension.empty() || last.empty()) return result;
  std::size_t dot = last.rfind('.');
  if (dot != std::string_view::npos && dot + 1 < last.size()) return result;
  // "notes." means the same as "notes": the user typed the dot, not an extension.
  if (last.back() != '.') result += '.';
  result += extension;
  return result;
}

Plugin new_dialog_plugin() {
  Plugin plugin;
  plugin.name = "dialog";
  plugin.command_handler = handle_dialog_command;
  plugin.page_script = std::string(page_scripts::dialog);
  return plugin;
}

}  // namespace kol
