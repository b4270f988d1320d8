#pragma once
// The one window: a web view showing the embedded page, with the core's command bridge and the
// host services (events, drops, close, zoom, clipboard) that the page reaches through it.
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/bridge.hpp"
#include "core/commands.hpp"
#include "shell/drop_tracker.hpp"
#include "shell/gtk_clipboard.hpp"
#include "shell/gtk_dialogs.hpp"
#include "shell/page_events.hpp"
#include "shell/run.hpp"
#include "shell/start_request.hpp"

namespace veldra::shell {

// A reply the page waits for. Raw handles so it can travel through the core's threads; it is
// only ever touched, and answered exactly once, on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

class App {
 public:
  App(StartRequest request, Automation automation);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Runs the window until it is destroyed; returns the process's exit status.
  int run();

  // The host services the page calls by name (docs/page-protocol.md).
  void on_ready(const Json& message, PendingReply reply);
  void on_set_zoom(const Json& message, PendingReply reply);
  void on_clipboard_read(const Json& message, PendingReply reply);
  void on_clipboard_write(const Json& message, PendingReply reply);
  void on_destroy(const Json& message, PendingReply reply);

 private:
  WebKitWebContext* create_context();
  void create_view();
  void create_window();
  void connect_view_signals();
  void connect_drop_signals();
  void start_hook();
  void deliver(const PageEvent& event);
  void close_window_later();
  void send_drop_event(std::optional<PageEvent> event);

  static gboolean on_core_message(WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_shell_message(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer self);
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
  DropTracker drops_;
  guint pending_leave_ = 0;  // drag-leave waits one idle turn: GTK sends it before every drop too
  WebKitWebContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int exit_status_ = 0;
};

}  // namespace veldra::shell
