/*
 * Lets a task thread wait for a dialog's answer while the main loop runs on. Each public call
 * enters waits_.wait() with a function that shows the dialog and a value that stands for no
 * answer: no choice, or false. The answer callback is moved to the heap and tied to the dialog's
 * response signal, whose handler calls it, frees it and disposes of the dialog. Cancelling takes
 * the same path as accepting.
 */
#include "shell/gtk_dialogs.hpp"

#include <cctype>
#include <memory>

#include "shell/main_thread.hpp"

namespace veldra::shell {
namespace {

template <typename T>
using Answer = std::function<void(T)>;

DialogChoice choice_from_file(GFile* file) {
  // A location with no local path gives null here and is passed on as its URI instead.
  if (char* path = g_file_get_path(file)) {
    DialogChoice choice{DialogChoice::Kind::Path, path};
    g_free(path);
    return choice;
  }
  char* uri = g_file_get_uri(file);
  DialogChoice choice{DialogChoice::Kind::Url, uri};
  g_free(uri);
  return choice;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions)
      gtk_file_filter_add_pattern(gtk_filter, pattern_for_extension(extension).c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

void on_file_chosen(GtkNativeDialog* dialog, int response, gpointer data) {
  // Takes back the callback allocated in show_file_chooser and frees it on return, so this handler
  // must run only once per dialog.
  std::unique_ptr<Answer<std::optional<DialogChoice>>> answer(
      static_cast<Answer<std::optional<DialogChoice>>*>(data));
  // Stays empty on any response but accept, and also when accept comes without a file.
  std::optional<DialogChoice> choice;
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    if (file) {
      choice = choice_from_file(file);
      g_object_unref(file);
    }
  }
  (*answer)(std::move(choice));
  g_object_unref(dialog);
}

void show_file_chooser(GtkWindow* parent, GtkFileChooserAction action,
                       const std::vector<FileFilter>& filters, const std::string* default_name,
                       Answer<std::optional<DialogChoice>> answer) {
  // A native chooser is not a widget, so no list of windows keeps it alive: this reference does,
  // until on_file_chosen drops it.
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  add_filters(chooser, filters);
  if (default_name) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, default_name->c_str());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_chosen),
                   new Answer<std::optional<DialogChoice>>(std::move(answer)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void on_message_answered(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<Answer<bool>> answer(static_cast<Answer<bool>*>(data));
  (*answer)(response == GTK_RESPONSE_ACCEPT);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message_box(GtkWindow* parent, const MessageBox& box, Answer<bool> answer) {
  // The text is an argument to "%s", so a percent sign in it is shown and not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", box.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
  // Escape and the close button answer GTK_RESPONSE_DELETE_EVENT, which counts as the negative.
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), box.negative.c_str(), GTK_RESPONSE_CANCEL,
                         box.affirmative.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  // Enter on a freshly opened box gives the negative answer.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_answered), new Answer<bool>(std::move(answer)));
  gtk_widget_show(dialog);
}

}  // namespace

std::string pattern_for_extension(std::string_view extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    // std::isalpha is undefined for negative values, which bytes of non-ASCII text are where char
    // is signed.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(byte));
      pattern += static_cast<char>(std::toupper(byte));
      pattern += ']';
    } else {
      // Digits and dots have no case and stay as they are: "tar.7z" becomes
      // "*.[tT][aA][rR].7[zZ]".
      pattern += c;
    }
  }
  return pattern;
}

std::optional<DialogChoice> GtkDialogs::choose_open_file(const std::vector<FileFilter>& filters) {
  // The filters are captured by reference, so the function may use them only while this call is
  // still waiting.
  return waits_.wait<std::optional<DialogChoice>>(
      [this, &filters](Answer<std::optional<DialogChoice>> answer) {
        show_file_chooser(parent_, GTK_FILE_CHOOSER_ACTION_OPEN, filters, nullptr, std::move(answer));
      },
      std::nullopt);
}

std::optional<DialogChoice> GtkDialogs::choose_save_file(const std::vector<FileFilter>& filters,
                                                         const std::string& default_name) {
  return waits_.wait<std::optional<DialogChoice>>(
      [this, &filters, &default_name](Answer<std::optional<DialogChoice>> answer) {
        show_file_chooser(parent_, GTK_FILE_CHOOSER_ACTION_SAVE, filters, &default_name, std::move(answer));
      },
      std::nullopt);
}

bool GtkDialogs::ask(const MessageBox& box) {
  return waits_.wait<bool>(
      [this, &box](Answer<bool> answer) { show_message_box(parent_, box, std::move(answer)); }, false);
}

void GtkDialogs::close() { waits_.close(); }

}  // namespace veldra::shell
