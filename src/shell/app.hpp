#pragma once
// The web view that fills the program's window: the embedded page, the window's and the view's
// signals (close, focus, drops, a crashed page) and the start-up events.
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/bridge.hpp"
#include "shell/drop_tracker.hpp"
#include "shell/gtk_clipboard.hpp"
#include "shell/gtk_dialogs.hpp"
#include "shell/host_services.hpp"
#include "shell/page_events.hpp"
#include "shell/run.hpp"
#include "shell/start_request.hpp"
#include "shell/view_module.hpp"

namespace veldra::shell {

class App {
 public:
  explicit App(ViewStart start);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The process's exit status once the window is gone.
  int exit_status() const { return exit_status_; }

 private:
  WebKitWebContext* create_context();
  void create_view(const std::string& font_lists);
  void connect_window_signals();
  void fill_window(const std::string& font_lists);
  void connect_view_signals();
  void connect_drop_signals();
  void start_hook();
  void deliver(const PageEvent& event);
  enum class CloseRequest { PageDecides, WindowCloses };
  CloseRequest ask_page_to_close();
  void close_window_later();
  void send_drop_event(std::optional<PageEvent> event);

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  // Registered first and destroyed last: the core's threads wait on them.
  GtkDialogs dialogs_;
  GtkClipboardService clipboard_;
  Bridge bridge_;
  StartRequest request_;
  gint64 started_us_;  // the program's start, g_get_monotonic_time()
  Automation automation_;
  // Served by the view's scheme; the program that loaded this module owns the bytes.
  std::span<const PageAsset> page_;
  PageEvents events_;
  HostServices services_;
  DropTracker drops_;
  guint pending_leave_ = 0;  // drag-leave waits one idle turn: GTK sends it before every drop too
  GdkRGBA background_;
  WebKitWebContext* context_ = nullptr;
  GtkWidget* window_;
  WebKitWebView* view_ = nullptr;
  int exit_status_ = 0;
};

}  // namespace veldra::shell
