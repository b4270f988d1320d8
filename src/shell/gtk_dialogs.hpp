#pragma once
// The core's dialogs, shown with GTK. The core calls these on its task threads; the dialog itself
// lives on the GTK main thread and the calling task waits for the user's answer.
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "core/dialogs.hpp"
#include "shell/main_thread.hpp"

namespace veldra::shell {

// GTK's glob patterns match case-sensitively, while "CSV" and "csv" are the same kind of file:
// "csv" becomes "*.[cC][sS][vV]"; "*" stays "*" (every file).
std::string pattern_for_extension(std::string_view extension);

class GtkDialogs final : public Dialogs {
 public:
  // Main thread, before the first dialog: the window the dialogs stay above.
  void set_parent(GtkWindow* parent) { parent_ = parent; }

  std::optional<DialogChoice> choose_open_file(const std::vector<FileFilter>& filters) override;
  std::optional<DialogChoice> choose_save_file(const std::vector<FileFilter>& filters,
                                               const std::string& default_name) override;
  bool ask(const MessageBox& box) override;

  // Main thread, once the main loop has ended: answers every waiting task as cancelled and every
  // later call at once, so the core's threads can finish without a main loop to show dialogs.
  void close();

 private:
  GtkWindow* parent_ = nullptr;  // main thread only
  MainThreadWaits waits_;
};

}  // namespace veldra::shell
