/*
 * Shows file-open, file-save and message dialogs without blocking. Each builds a modal GTK dialog,
 * attaches a DialogState holding the `done` callback as object data, and answers from its response
 * handler before destroying the dialog. If a dialog is destroyed with no response, the destroy
 * handler answers with an empty value; answer() clears `done` on first use, so each callback runs
 * at most once. The save dialog also keeps its filters, so it can complete a typed name with the
 * selected filter's extension. The launchers open URIs with the desktop's default handler and try
 * the FileManager1 D-Bus service before revealing a path.
 */
#include "framework/gtk/native_dialogs.h"

#include <filesystem>
#include <utility>

#include "framework/services/dialog.h"

namespace kol {

namespace {

// What a dialog carries until it is gone: the one answer it still owes, and for the save
// dialog the page's filters. Lives as object data of the dialog, freed with it.
template <class Answer>
struct DialogState {
  // Emptied by the first answer(); any later answer finds it empty and does nothing.
  std::function<void(Answer)> done;
  std::vector<DialogFilter> filters;

  void answer(Answer value) {
    if (!done) return;
    // `done` is moved out and cleared before the call. The destroy that follows each response, or
    // one set off from inside the callback, then cannot answer a second time.
    auto call = std::move(done);
    done = nullptr;
    // Nothing may unwind through GTK's C frames.
    try {
      call(std::move(value));
    } catch (...) {
    }
  }
};

template <class Answer>
DialogState<Answer>* attach_state(GtkWidget* dialog, std::function<void(Answer)> done) {
  // Owned by the dialog through its object data; it is freed together with that data.
  auto* state = new DialogState<Answer>{std::move(done), {}};
  g_object_set_data_full(G_OBJECT(dialog), "kol-dialog-state", state,
                         [](gpointer data) { delete static_cast<DialogState<Answer>*>(data); });
  // Destroyed without an answer (the parent went away, say): that counts as cancelled.
  g_signal_connect(
      dialog, "destroy",
      G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<DialogState<Answer>*>(data)->answer(Answer{}); }), state);
  return state;
}

template <class Answer>
DialogState<Answer>* state_of(gpointer dialog) {
  // Returns nullptr when the key was never set or its data has already been freed.
  return static_cast<DialogState<Answer>*>(g_object_get_data(G_OBJECT(dialog), "kol-dialog-state"));
}

// The dialog is always modal. With a parent it is also transient for it and destroyed with it, and
// that destroy produces the cancelled answer from attach_state.
void present(GtkWidget* dialog, GtkWindow* parent, int default_response) {
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), default_response);
  gtk_window_present(GTK_WINDOW(dialog));
}

std::string title_or(const std::optional<std::string>& title, const char* fallback) {
  // An empty title counts as none, so "" also falls back.
  return title && !title->empty() ? *title : fallback;
}

bool is_directory(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR); }

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (std::size_t i = 0; i < filters.size(); ++i) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, filters[i].name.c_str());
    // An extension of "*" matches every file; any other extension such as "txt" becomes the
    // pattern "*.txt".
    for (const auto& extension : filters[i].extensions)
      gtk_file_filter_add_pattern(filter, extension == "*" ? "*" : ("*." + extension).c_str());
    // Index + 1, so that a filter of ours is never read as 0 (no data).
    g_object_set_data(G_OBJECT(filter), "kol-filter-index", GSIZE_TO_POINTER(i + 1));
    gtk_file_chooser_add_filter(chooser, filter);
    // The first filter is preselected.
    if (i == 0) gtk_file_chooser_set_filter(chooser, filter);
  }
}

// Filters that carry no index of ours read as 0 and give nullopt. Ours are stored one-based, so a
// stored 3 means index 2.
std::optional<std::size_t> selected_filter(GtkFileChooser* chooser) {
  GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
  if (!filter) return std::nullopt;
  auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(filter), "kol-filter-index"));
  if (index == 0) return std::nullopt;
  return index - 1;
}

// The folder a default path names, or the folder holding the file it names.
void start_open_dialog_at(GtkFileChooser* chooser, const std::string& default_path) {
  if (is_directory(default_path)) {
    gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
  } else if (g_file_test(default_path.c_str(), G_FILE_TEST_EXISTS)) {
    gtk_file_chooser_set_filename(chooser, default_path.c_str());
  } else {
    auto folder = std::filesystem::path(default_path).parent_path().string();
    if (!folder.empty() && is_directory(folder)) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  }
}

// Opens in the folder of the default path and proposes its last component as the name; a
// default path that is a folder only chooses the folder.
void start_save_dialog_at(GtkFileChooser* chooser, const std::string& default_path) {
  if (is_directory(default_path)) {
    gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    return;
  }
  // Example: /tmp/out.pdf opens /tmp and proposes out.pdf. A bare out.pdf has no parent, so the
  // folder stays home and only the name is set.
  std::filesystem::path path(default_path);
  auto folder = path.parent_path().string();
  auto name = path.filename().string();
  if (!folder.empty() && is_directory(folder)) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (!name.empty()) gtk_file_chooser_set_current_name(chooser, name.c_str());
}

using OpenAnswer = std::optional<std::vector<std::string>>;
using SaveAnswer = std::optional<std::string>;

void on_open_response(GtkDialog* dialog, int response, gpointer) {
  auto* state = state_of<OpenAnswer>(dialog);
  OpenAnswer chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The list and each of its strings are newly allocated; they are copied into paths and then
    // all freed.
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<std::string> paths;
    for (GSList* item = names; item; item = item->next) paths.emplace_back(static_cast<const char*>(item->data));
    g_slist_free_full(names, g_free);
    // An accepted dialog that yields no filenames answers nullopt, the same as a cancel.
    if (!paths.empty()) chosen = std::move(paths);
  }
  state->answer(std::move(chosen));
  // The destroy handler that runs next finds `done` already empty.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs from an idle after the response handler has returned. It accepts again only while the
// dialog still owes an answer, because it may have been cancelled or destroyed in the meantime,
// leaving the state null or `done` empty.
gboolean accept_again(gpointer data) {
  auto* dialog = static_cast<GtkDialog*>(data);
  auto* state = state_of<SaveAnswer>(dialog);
  if (state && state->done) gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
  return G_SOURCE_REMOVE;
}

void on_save_response(GtkDialog* dialog, int response, gpointer) {
  auto* state = state_of<SaveAnswer>(dialog);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // Every response other than accept answers nullopt, including closing the dialog.
  if (response != GTK_RESPONSE_ACCEPT) {
    state->answer(std::nullopt);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    return;
  }
  // A name typed without an extension gets the filter's. The chooser then accepts once more
  // with the completed name, so that its overwrite confirmation asks about the file that will
  // actually be written.
  auto extension = default_save_extension(state->filters, selected_filter(chooser));
  g_autofree char* typed = gtk_file_chooser_get_current_name(chooser);
  if (extension && typed) {
    std::string completed = with_default_extension(typed, *extension);
    // Only a changed name is accepted again. A name that is already complete is answered now, so
    // the second accept does not start another round.
    if (completed != typed) {
      gtk_file_chooser_set_current_name(chooser, completed.c_str());
      // The extra reference keeps the dialog object valid until the idle callback runs;
      // g_object_unref drops it afterwards.
      g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, accept_again, g_object_ref(dialog), g_object_unref);
      return;
    }
  }
  // A null filename answers nullopt.
  g_autofree char* filename = gtk_file_chooser_get_filename(chooser);
  state->answer(filename ? SaveAnswer(filename) : std::nullopt);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The default titles of message boxes, one per kind.
const char* message_title(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return "Warnung";
    case MessageKind::error:
      return "Fehler";
    case MessageKind::info:
      break;
  }
  // info, and any other value the switch does not return for, gets the info title.
  return "Hinweis";
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// The launch context comes from the default display when there is one; without a display, a null
// context is passed to the launch.
Result<void> launch_default_for_uri(const char* uri) {
  GdkDisplay* display = gdk_display_get_default();
  g_autoptr(GdkAppLaunchContext) context = display ? gdk_display_get_app_launch_context(display) : nullptr;
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(context), &error))
    return make_error(std::string("could not open ") + uri + ": " + error->message);
  return {};
}

}  // namespace

void show_open_dialog_async(GtkWindow* parent, const OpenDialogOptions& options,
                            std::function<void(std::optional<std::vector<std::string>>)> done) {
  std::string title = title_or(options.title, options.directory ? open_folder_title : open_file_title);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.c_str(), parent, options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Abbrechen", GTK_RESPONSE_CANCEL, options.directory ? "_Auswählen" : "_Öffnen", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // Answers are filenames, so only local files can be chosen.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  // Folder pickers get no filters.
  if (!options.directory) add_filters(chooser, options.filters);
  // Without a start folder GTK opens on its recent files, where a folder cannot be chosen.
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  // Applied after the home folder, so a default path that leads nowhere leaves the dialog at home.
  if (options.default_path && !options.default_path->empty()) start_open_dialog_at(chooser, *options.default_path);

  // The state is attached before present, so even a dialog destroyed at once still answers.
  attach_state<OpenAnswer>(dialog, std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(on_open_response), nullptr);
  present(dialog, parent, GTK_RESPONSE_ACCEPT);
}

void show_save_dialog_async(GtkWindow* parent, const SaveDialogOptions& options,
                            std::function<void(std::optional<std::string>)> done) {
  std::string title = title_or(options.title, save_file_title);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Abbrechen",
                                                  GTK_RESPONSE_CANCEL, "_Speichern", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options.filters);
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  if (options.default_path && !options.default_path->empty()) start_save_dialog_at(chooser, *options.default_path);

  auto* state = attach_state<SaveAnswer>(dialog, std::move(done));
  // Copied into the state because on_save_response reads the filters after this call has returned.
  state->filters = options.filters;
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), nullptr);
  present(dialog, parent, GTK_RESPONSE_ACCEPT);
}

void show_message_dialog_async(GtkWindow* parent, const MessageDialogOptions& options,
                               std::function<void(std::optional<std::size_t>)> done) {
  // "%s": the page's text is shown as it is, never read as a format or as markup.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, message_type(options.kind), GTK_BUTTONS_NONE,
                                             "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title_or(options.title, message_title(options.kind)).c_str());
  // Responses 0, 1, ... are the buttons' indexes; GTK's own responses are all negative.
  if (options.buttons.empty()) {
    // With no buttons given, a single OK button (or ok_label) with response 0 is added, so
    // choosing it answers 0.
    gtk_dialog_add_button(GTK_DIALOG(dialog), title_or(options.ok_label, "OK").c_str(), 0);
  } else {
    for (std::size_t i = 0; i < options.buttons.size(); ++i)
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.buttons[i].c_str(), int(i));
  }

  using Chosen = std::optional<std::size_t>;
  attach_state<Chosen>(dialog, std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer) {
                     // Negative responses, such as closing the dialog, answer nullopt; for
                     // example, the third button answers 2.
                     state_of<Chosen>(self)->answer(response >= 0 ? Chosen(std::size_t(response)) : std::nullopt);
                     gtk_widget_destroy(GTK_WIDGET(self));
                   }),
                   nullptr);
  // Default response 0 makes Enter pick the first button.
  present(dialog, parent, 0);
}

Result<void> open_url_with_default_handler(const std::string& url) { return launch_default_for_uri(url.c_str()); }

Result<void> reveal_in_file_manager(const std::string& path) {
  g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
  // The path is turned into a file URI, because ShowItems and the launcher both take URIs.
  g_autofree char* uri = g_file_get_uri(file);

  g_autoptr(GError) error = nullptr;
  // The error is only collected here; a missing bus falls through to the folder launch.
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus) {
    const char* uris[] = {uri, nullptr};
    // Sends ShowItems with the one URI and an empty startup id, with a 5000 ms timeout. Any reply
    // counts as shown; an error or timeout falls through to the fallback below.
    g_autoptr(GVariant) shown = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (shown) return {};
  }
  // No file manager that can select an item: open the folder that holds it.
  g_autoptr(GFile) parent = g_file_get_parent(file);
  // A path with no parent, such as the root, opens its own URI instead.
  g_autofree char* folder = g_file_get_uri(parent ? parent : file);
  return launch_default_for_uri(folder);
}

}  // namespace kol
