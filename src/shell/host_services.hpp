#pragma once
// The page's two ways out: the core's commands (`core`) and the host services it calls by name
// (`shell`: ready, zoom, background, clipboard, destroy; docs/page-protocol.md).
#include <functional>

#include <webkit2/webkit2.h>

#include "core/bridge.hpp"
#include "core/commands.hpp"
#include "shell/gtk_clipboard.hpp"
#include "shell/page_events.hpp"

namespace veldra::shell {

// A reply the page waits for. Raw handles so it can travel through the core's threads; it is
// only ever touched, and answered exactly once, on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

class HostServices {
 public:
  // `close_window` ends the window once the page has decided to.
  HostServices(Bridge& bridge, PageEvents& events, GtkClipboardService& clipboard,
               std::function<void()> close_window);
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // A content manager whose `core` and `shell` message handlers are served here.
  WebKitUserContentManager* create_content_manager();
  // The view whose zoom and background the page sets.
  void set_view(WebKitWebView* view) { view_ = view; }

  void on_ready(const Json& message, PendingReply reply);
  void on_set_zoom(const Json& message, PendingReply reply);
  void on_remember_background(const Json& message, PendingReply reply);
  void on_clipboard_read(const Json& message, PendingReply reply);
  void on_clipboard_write(const Json& message, PendingReply reply);
  void on_destroy(const Json& message, PendingReply reply);

 private:
  static gboolean on_core_message(WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_shell_message(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer self);

  Bridge& bridge_;
  PageEvents& events_;
  GtkClipboardService& clipboard_;
  std::function<void()> close_window_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace veldra::shell
