#pragma once
// The system clipboard through GTK, for the core's clipboard commands and the page's own text
// services. GTK lives on the main thread: the core's command thread hands its work there and
// waits, while the window goes on drawing.
#include <functional>

#include <gtk/gtk.h>

#include "core/clipboard_service.hpp"
#include "shell/main_thread.hpp"

namespace veldra::shell {

class GtkClipboardService final : public ClipboardService {
 public:
  // Command thread.
  Status write(SharedText text) override;
  Result<SharedText> read() override;

  // Main thread. Offering keeps the text itself, not a copy: other programs get it when they
  // ask, and a paste in this window reads it straight back. False when GTK refused it.
  bool offer(SharedText text);
  void request(std::function<void(SharedText)> done);

  // Main thread, once the main loop has ended: see MainThreadWaits.
  void close() { waits_.close(); }

 private:
  static void on_cleared(GtkClipboard*, gpointer offer);

  MainThreadWaits waits_;
  SharedText offered_;  // main thread only: set while this window owns the clipboard
};

}  // namespace veldra::shell
