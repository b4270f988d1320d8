#pragma once
// The one window: a web view showing the embedded page, its signals (close, drops, a crashed
// page) and the start-up events.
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
#include "shell/window_background.hpp"

namespace veldra::shell {

class App {
 public:
  App(StartRequest request, Automation automation);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the window until it is destroyed; returns the process's exit status.
  int run();

 private:
  WebKitWebContext* create_context();
  void create_view();
  void create_window();
  void paint_background();
  void fill_window();
  void connect_view_signals();
  void connect_drop_signals();
  void start_hook();
  void deliver(const PageEvent& event);
  enum class CloseRequest { PageDecides, WindowCloses };
  CloseRequest ask_page_to_close();
  void close_window_later();
  void send_drop_event(std::optional<PageEvent> event);

  static gboolean on_first_draw(GtkWidget* window, cairo_t*, gpointer self);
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
  Automation automation_;
  PageEvents events_;
  HostServices services_;
  DropTracker drops_;
  guint pending_view_ = 0;   // the web view is built after the window's first frame
  guint pending_leave_ = 0;  // drag-leave waits one idle turn: GTK sends it before every drop too
  GdkRGBA background_ = remembered_background();
  WebKitWebContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int exit_status_ = 0;
};

}  // namespace veldra::shell
