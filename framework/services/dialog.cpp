#include "framework/services/dialog.h"

#include <utility>

#include "framework/application.h"
#include "framework/command_table.h"
#include "framework/file_scope.h"
#include "framework/text_encoding.h"

namespace kol::page_scripts {
extern const std::string_view dialog;
}

namespace kol {

namespace {

// An extension ends up in the chosen file's name; a separator in it would move the file
// somewhere the user never picked.
bool is_plain_extension(const std::string& extension) {
  return !extension.empty() && extension.find_first_of("/\\") == std::string::npos &&
         extension.find('\0') == std::string::npos;
}

std::vector<DialogFilter> read_filters(ArgumentReader& options) {
  std::vector<DialogFilter> filters;
  const Json* list = options.optional_value("filters");
  if (!list) return filters;
  auto fail = [&](const std::string& cause) {
    options.refuse("filters", cause);
    return std::vector<DialogFilter>();
  };
  if (!list->is_array()) return fail("must be a list");
  for (const Json& item : *list) {
    auto name = item.is_object() ? item.find("name") : item.end();
    auto extensions = item.is_object() ? item.find("extensions") : item.end();
    if (!item.is_object() || name == item.end() || !name->is_string() || extensions == item.end() ||
        !extensions->is_array()) {
      return fail("each filter must be an object with a string `name` and a list `extensions`");
    }
    DialogFilter filter{name->get<std::string>(), {}};
    for (const Json& extension : *extensions) {
      if (!extension.is_string()) return fail("a filter's `extensions` must be a list of strings");
      auto text = extension.get<std::string>();
      if (!is_plain_extension(text))
        return fail("the extension \"" + text + "\" must be non-empty and hold no path separator");
      filter.extensions.push_back(std::move(text));
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Every chosen path joins the FileScope (a folder with its direct entries, or with everything
// below it when `recursive`), or the choice is refused as a whole. Without a file-system
// service there is no scope to widen.
Result<void> admit_chosen(Application& app, const std::vector<std::string>& chosen, bool directory, bool recursive) {
  // The page names files by JSON text: a path that is no UTF-8 would reach it changed, and the
  // changed path may name another file.
  for (const auto& path : chosen)
    if (!is_valid_utf8(path))
      return make_error("the chosen path is not valid UTF-8 and cannot be opened here: " + valid_utf8(path));
  FileScope* scope = app.state<FileScope>();
  if (scope == nullptr) return {};
  for (const auto& path : chosen) {
    auto admitted = directory ? scope->allow_directory(path, recursive) : scope->allow_file(path);
    if (!admitted) return make_error("could not allow access to " + valid_utf8(path) + ": " + admitted.error());
  }
  return {};
}

// What the open and save dialogs share.
template <class Options>
void read_file_dialog_options(ArgumentReader& options, Options& dialog) {
  dialog.title = options.optional_text("title");
  dialog.default_path = options.optional_text("defaultPath");
  dialog.filters = read_filters(options);
}

Result<Json> open_dialog(Application& app, ArgumentReader& args) {
  ArgumentReader options = args.object("options");
  OpenDialogOptions dialog;
  dialog.directory = options.flag("directory");
  dialog.multiple = options.flag("multiple");
  bool recursive = options.flag("recursive");
  read_file_dialog_options(options, dialog);
  if (args.failure()) return *args.failure();

  auto chosen = app.platform().show_open_dialog(dialog);
  if (!chosen || chosen->empty()) return Json(nullptr);
  if (!dialog.multiple) chosen->resize(1);
  if (auto admitted = admit_chosen(app, *chosen, dialog.directory, recursive); !admitted)
    return Error{admitted.error()};
  if (!dialog.multiple) return Json(chosen->front());
  return Json(*chosen);
}

Result<Json> save_dialog(Application& app, ArgumentReader& args) {
  ArgumentReader options = args.object("options");
  SaveDialogOptions dialog;
  read_file_dialog_options(options, dialog);
  if (args.failure()) return *args.failure();

  auto chosen = app.platform().show_save_dialog(dialog);
  if (!chosen || chosen->empty()) return Json(nullptr);
  if (auto admitted = admit_chosen(app, {*chosen}, false, false); !admitted) return Error{admitted.error()};
  return Json(*chosen);
}

MessageKind message_kind(ArgumentReader& args) {
  auto kind = args.optional_text("kind");
  if (!kind || *kind == "info") return MessageKind::info;
  if (*kind == "warning") return MessageKind::warning;
  if (*kind == "error") return MessageKind::error;
  args.refuse("kind", "must be \"info\", \"warning\" or \"error\", not \"" + *kind + "\"");
  return MessageKind::info;
}

std::vector<std::string> read_buttons(ArgumentReader& args) {
  std::vector<std::string> buttons;
  const Json* list = args.optional_value("buttons");
  if (!list) return buttons;
  if (!list->is_array() || list->empty()) {
    args.refuse("buttons", "must be a non-empty list of texts");
    return buttons;
  }
  for (const Json& item : *list) {
    if (!item.is_string() || item.get_ref<const std::string&>().empty()) {
      args.refuse("buttons", "each must be a non-empty text");
      return {};
    }
    buttons.push_back(item.get<std::string>());
  }
  return buttons;
}

// Without `buttons` the box only tells and answers null once it is closed; with them it asks
// and answers the index of the button chosen, or null when it was closed without a choice.
Result<Json> message_dialog(Application& app, ArgumentReader& args) {
  MessageDialogOptions dialog;
  dialog.message = args.text("message");
  dialog.title = args.optional_text("title");
  dialog.kind = message_kind(args);
  dialog.ok_label = args.optional_text("okLabel");
  dialog.buttons = read_buttons(args);
  if (args.failure()) return *args.failure();

  auto chosen = app.platform().show_message_dialog(dialog);
  if (dialog.buttons.empty() || !chosen || *chosen >= dialog.buttons.size()) return Json(nullptr);
  return Json(*chosen);
}

template <Result<Json> (*show)(Application&, ArgumentReader&)>
CommandReply dialog_command(Application& app, ArgumentReader& args) {
  return answer(show(app, args));
}

// They run on a worker: the platform's dialogs block it until the user answers.
constexpr NamedCommand<Application> commands[] = {
    {"open", dialog_command<open_dialog>},
    {"save", dialog_command<save_dialog>},
    {"message", dialog_command<message_dialog>},
};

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

Plugin new_dialog_plugin() { return service_with_commands("dialog", commands, std::string(page_scripts::dialog)); }

}  // namespace kol
