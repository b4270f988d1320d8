#include "shell/app.hpp"

#include <cstdio>

#include "shell/main_thread.hpp"
#include "shell/page_origin.hpp"

namespace veldra::shell {
namespace {

}  // namespace

App::App(ViewStart start)
    : bridge_(dialogs_, clipboard_,
              // Progress reports come from the core's threads; the page hears them on the main one.
              [this](std::string name, std::string payload) {
                run_on_main([this, event = PageEvent{std::move(name), std::move(payload)}] {
                  events_.send_if_ready(event);
                });
              }),
      request_(std::move(start.request)),
      started_us_(start.started_us),
      automation_(start.automation),
      page_(start.page),
      events_([this](const PageEvent& event) { deliver(event); }),
      services_(bridge_, events_, clipboard_, [this] { close_window_later(); }),
      background_(start.background),
      window_(GTK_WIDGET(start.window)) {
  dialogs_.set_parent(GTK_WINDOW(window_));
  connect_window_signals();
  fill_window(start.font_lists.get());
  start_hook();
}

App::~App() {
  dialogs_.close();
  clipboard_.close();
  if (context_) g_object_unref(context_);
}

WebKitWebContext* App::create_context() {
  WebKitWebContext* context = create_page_context(page_);
  if (automation_ == Automation::Allowed) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return context;
}

// The host services' two handlers are the page's only way out; the view loads nothing else.
void App::create_view(const std::string& font_lists) {
  WebKitUserContentManager* scripts = services_.create_content_manager();
  WebKitUserStyleSheet* fonts = webkit_user_style_sheet_new(font_lists.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(scripts, fonts);
  webkit_user_style_sheet_unref(fonts);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       scripts, "is-controlled-by-automation",
                                       automation_ == Automation::Allowed, nullptr));
  g_object_unref(scripts);
  services_.set_view(view_);
  confine_view(view_);
}

void App::connect_window_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<App*>(self)->window_ = nullptr;
                   }),
                   this);
  // The page then looks whether the open file was changed by another program meanwhile.
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<App*>(self)->events_.send_if_ready({"window-focused", "null"});
                     return FALSE;
                   }),
                   this);
}

void App::fill_window(const std::string& font_lists) {
  context_ = create_context();
  create_view(font_lists);
  webkit_web_view_set_background_color(view_, &background_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  connect_view_signals();
  connect_drop_signals();
  webkit_web_view_load_uri(view_, opens_file(request_) ? kPageUriOpeningFile : kPageUri);
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void App::connect_view_signals() {
  // A page's window.close() or an automation client closing the window.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* app = static_cast<App*>(self);
                     if (app->ask_page_to_close() == CloseRequest::WindowCloses) app->close_window_later();
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

void App::connect_drop_signals() {
  g_signal_connect(view_, "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, int x, int y, guint, gpointer self) -> gboolean {
                     auto* app = static_cast<App*>(self);
                     app->send_drop_event(app->drops_.motion(x, y));
                     return FALSE;
                   }),
                   this);
  // Runs before WebKit's own handler, which asks for the uri-list on the first motion.
  g_signal_connect(view_, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* data, guint, guint,
                                  gpointer self) {
                     auto* app = static_cast<App*>(self);
                     std::vector<std::string> uris;
                     if (char** list = gtk_selection_data_get_uris(data)) {
                       for (char** uri = list; *uri; ++uri) uris.emplace_back(*uri);
                       g_strfreev(list);
                     }
                     app->send_drop_event(app->drops_.uris_received(uris));
                   }),
                   this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer self) {
                     auto* app = static_cast<App*>(self);
                     if (app->pending_leave_) return;
                     app->pending_leave_ = g_idle_add(
                         [](gpointer self) {
                           auto* app = static_cast<App*>(self);
                           app->pending_leave_ = 0;
                           app->send_drop_event(app->drops_.left());
                           return G_SOURCE_REMOVE;
                         },
                         app);
                   }),
                   this);
  g_signal_connect(view_, "drag-drop",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, int x, int y, guint, gpointer self) -> gboolean {
                     auto* app = static_cast<App*>(self);
                     if (app->pending_leave_) g_source_remove(std::exchange(app->pending_leave_, 0));
                     app->send_drop_event(app->drops_.dropped(x, y));
                     return FALSE;  // the page still gets its own drop event
                   }),
                   this);
}

void App::send_drop_event(std::optional<PageEvent> event) {
  if (event) events_.send_if_ready(std::move(*event));
}

// File links are sent at once (they wait for the page's `ready`); the start-up path 800 ms after
// the program started, and if the page is not listening by then, as soon as it is.
void App::start_hook() {
  for (const std::string& path : request_.file_links) events_.send(open_file_event(path));
  if (!request_.startup_path) return;
  const std::chrono::milliseconds elapsed{(g_get_monotonic_time() - started_us_) / 1000};
  g_timeout_add(static_cast<guint>(startup_path_wait(elapsed).count()),
                [](gpointer self) {
                  auto* app = static_cast<App*>(self);
                  app->events_.send(open_file_event(*app->request_.startup_path));
                  return G_SOURCE_REMOVE;
                },
                this);
}

// The event's name and payload travel as arguments, never as script source.
void App::deliver(const PageEvent& event) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "name", "s", event.name.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", event.payload_json.c_str());
  webkit_web_view_call_async_javascript_function(view_, "window.__veldraEvent(name, payload);", -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
}

// Not from inside a signal of the view itself, which the window's destruction would free.
void App::close_window_later() {
  run_on_main([this] {
    if (window_) gtk_widget_destroy(window_);
  });
}

// Every way of closing asks the page, which knows about unsaved changes, once it listens; a page
// that never got that far (a broken build, a crash) must not trap the user in the window.
App::CloseRequest App::ask_page_to_close() {
  if (!events_.ready()) return CloseRequest::WindowCloses;
  events_.send({"close-requested", "null"});
  return CloseRequest::PageDecides;
}

gboolean App::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  return static_cast<App*>(self)->ask_page_to_close() == CloseRequest::PageDecides;
}

// The document lives in the core, so a crashed page only needs to be loaded again. A page that
// dies before it ever said ready would only die again (a broken web runtime): give up then.
void App::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* app = static_cast<App*>(self);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (!app->events_.ready()) {
    std::fprintf(stderr, "error while running Veldra: the web view's process ended before the page started\n");
    app->exit_status_ = 1;
    app->close_window_later();
    return;
  }
  std::fprintf(stderr, "Veldra: the page's process ended unexpectedly; reloading the page\n");
  webkit_web_view_load_uri(view, kPageUri);
}

void App::on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) {
  if (load_event == WEBKIT_LOAD_STARTED) static_cast<App*>(self)->events_.page_gone();
}

void App::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "veldra");
  webkit_application_info_set_version(info, VELDRA_VERSION_MAJOR, VELDRA_VERSION_MINOR, VELDRA_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                     return static_cast<App*>(self)->view_;
                   }),
                   self);
}

}  // namespace veldra::shell
