/*
 * Hands closures to the GTK main loop as one-shot idle sources, and at shutdown answers the waits
 * still registered.
 */
#include "shell/main_thread.hpp"

#include <glib.h>

namespace veldra::shell {

void run_on_main(std::function<void()> work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace veldra::shell

namespace veldra::shell {

void MainThreadWaits::close() {
  std::map<std::uint64_t, std::function<void()>> waiting;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiting.swap(cancels_);
  }
  // Called without the lock, so a woken wait() can take mutex_; its erase then finds no entry,
  // which is harmless.
  for (auto& [id, cancel] : waiting) cancel();
}

}  // namespace veldra::shell
