#include "shell/app.hpp"

#include <cmath>
#include <cstdio>
#include <string_view>

#include <glib/gstdio.h>

#include "shell/main_thread.hpp"
#include "shell/page_assets.hpp"
#include "shell/rendering.hpp"
#include "shell/transport.hpp"

namespace veldra::shell {
namespace {

constexpr const char* kAppId = "org.veldra.Veldra";
constexpr const char* kPageUri = "veldra://app/index.html";
constexpr int kStartupPathDelayMs = 800;

// ----- replies to the page

PendingReply hold_reply(JSCValue* message, WebKitScriptMessageReply* reply) {
  return {webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
}

// Main thread only. The page parses the string; a JSON string, not a converted object, is both
// faster and exact for any text.
void answer(PendingReply pending, const std::string& json) {
  JSCValue* value = jsc_value_new_string(pending.context, json.c_str());
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object)) return std::nullopt;
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::optional<std::string> text;
  if (jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
  }
  g_object_unref(value);
  return text;
}

// ----- the page's origin and what it may do

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  const PageAsset* asset = find_page_asset(page_assets(), webkit_uri_scheme_request_get_uri(request));
  const std::string_view bytes = asset ? asset->bytes : std::string_view();
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
  webkit_uri_scheme_response_set_status(response, asset ? 200 : 404, nullptr);
  webkit_uri_scheme_response_set_content_type(
      response, asset ? std::string(content_type_for(asset->path)).c_str() : "text/plain");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The bridge cannot tell which frame calls it, so nothing but the app's own page may ever load:
// no other origin, no new window (a dropped file would otherwise navigate to file://).
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (is_app_uri(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// ----- the page's data

std::string app_directory(const char* base) {
  char* path = g_build_filename(base, "veldra", nullptr);
  std::string directory = path;
  g_free(path);
  return directory;
}

// localStorage lives under $XDG_DATA_HOME/veldra, readable by this user only.
WebKitWebsiteDataManager* create_data_manager() {
  const std::string data = app_directory(g_get_user_data_dir());
  const std::string cache = app_directory(g_get_user_cache_dir());
  g_mkdir_with_parents(data.c_str(), 0700);
  g_chmod(data.c_str(), 0700);
  return webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                         cache.c_str(), nullptr);
}

// ----- host services

using ShellOp = void (App::*)(const Json&, PendingReply);

struct ShellOpEntry {
  std::string_view name;
  ShellOp handler;
};

constexpr ShellOpEntry kShellOps[] = {
    {"ready", &App::on_ready},
    {"set_zoom", &App::on_set_zoom},
    {"clipboard_read", &App::on_clipboard_read},
    {"clipboard_write", &App::on_clipboard_write},
    {"destroy", &App::on_destroy},
};

}  // namespace

App::App(StartRequest request, Automation automation)
    : bridge_(dialogs_, clipboard_),
      request_(std::move(request)),
      automation_(automation),
      events_([this](const PageEvent& event) { deliver(event); }) {
  context_ = create_context();
  create_window();
  dialogs_.set_parent(GTK_WINDOW(window_));
  start_hook();
}

App::~App() {
  dialogs_.close();
  clipboard_.close();
  g_object_unref(context_);
}

int App::run() {
  gtk_main();
  return exit_status_;
}

WebKitWebContext* App::create_context() {
  WebKitWebsiteDataManager* data = create_data_manager();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_page_file, nullptr, nullptr);
  // Secure and CORS-enabled so module scripts load; never "local", which breaks them.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (automation_ == Automation::Allowed) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  return context;
}

// The bridge's two handlers are the page's only way out; the view loads nothing else (see
// decide_policy).
void App::create_view() {
  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  g_signal_connect(scripts, "script-message-with-reply-received::core", G_CALLBACK(on_core_message), this);
  g_signal_connect(scripts, "script-message-with-reply-received::shell", G_CALLBACK(on_shell_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "core", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "shell", nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       scripts, "is-controlled-by-automation",
                                       automation_ == Automation::Allowed, nullptr));
  g_object_unref(scripts);
}

void App::create_window() {
  create_view();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), "Veldra");
  gtk_window_set_role(GTK_WINDOW(window_), "main");
  gtk_window_set_default_size(GTK_WINDOW(window_), 1100, 700);
  GdkGeometry minimum{};
  minimum.min_width = 600;
  minimum.min_height = 400;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  connect_view_signals();
  connect_drop_signals();
  // The page starts loading before the window shows.
  webkit_web_view_load_uri(view_, kPageUri);
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void App::connect_view_signals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<App*>(self)->window_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
  // window.close() from the page, or the automation session ending.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     static_cast<App*>(self)->close_window_later();
                   }),
                   this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view_, "permission-request", G_CALLBACK(deny_permission), nullptr);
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
// start, and if the page is not listening by then, as soon as it is.
void App::start_hook() {
  for (const std::string& path : request_.file_links) events_.send(open_file_event(path));
  if (!request_.startup_path) return;
  g_timeout_add(kStartupPathDelayMs,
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

gboolean App::on_core_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer self) {
  const PendingReply pending = hold_reply(message, reply);
  auto name = string_property(message, "cmd");
  auto args = string_property(message, "json");
  if (!name || !args) {
    answer(pending, error_reply("A command needs a name and its arguments as JSON text"));
    return TRUE;
  }
  static_cast<App*>(self)->bridge_.submit(std::move(*name), std::move(*args), [pending](Reply result) {
    run_on_main([pending, json = encode_reply(result)] { answer(pending, json); });
  });
  return TRUE;
}

gboolean App::on_shell_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self) {
  const PendingReply pending = hold_reply(message, reply);
  // JSON made by WebKit keeps NUL and lone surrogates as escapes, unlike a converted string.
  char* json = jsc_value_to_json(message, 0);
  auto read = read_shell_message(json ? json : "");
  g_free(json);
  if (!read) {
    answer(pending, error_reply(read.error()));
    return TRUE;
  }
  for (const ShellOpEntry& entry : kShellOps) {
    if (entry.name == read->op) {
      (static_cast<App*>(self)->*entry.handler)(read->fields, pending);
      return TRUE;
    }
  }
  answer(pending, error_reply("Unknown host operation: " + read->op));
  return TRUE;
}

void App::on_ready(const Json&, PendingReply reply) {
  answer(reply, ok_reply(nullptr));
  events_.page_ready();
}

void App::on_set_zoom(const Json& message, PendingReply reply) {
  const auto factor = message.find("factor");
  if (factor == message.end() || !factor->is_number() || !std::isfinite(factor->get<double>()) ||
      factor->get<double>() <= 0) {
    answer(reply, error_reply("set_zoom needs a positive number as factor"));
    return;
  }
  webkit_web_view_set_zoom_level(view_, factor->get<double>());
  answer(reply, ok_reply(nullptr));
}

void App::on_clipboard_read(const Json&, PendingReply reply) {
  clipboard_.request([reply](SharedText text) { answer(reply, ok_reply(std::string(text->view()))); });
}

void App::on_clipboard_write(const Json& message, PendingReply reply) {
  const auto text = message.find("text");
  if (text == message.end() || !text->is_string()) {
    answer(reply, error_reply("clipboard_write needs a text"));
    return;
  }
  const bool taken = clipboard_.offer(ClipboardText::copy_of(text->get_ref<const std::string&>()));
  answer(reply, taken ? ok_reply(nullptr) : error_reply("The system clipboard refused the text"));
}

// Answers first, then closes from the main loop, so the page's promise settles before it goes.
void App::on_destroy(const Json&, PendingReply reply) {
  answer(reply, ok_reply(nullptr));
  close_window_later();
}

// Not from inside a signal of the view itself, which the window's destruction would free.
void App::close_window_later() {
  run_on_main([this] {
    if (window_) gtk_widget_destroy(window_);
  });
}

// The page decides about closing once it listens; a page that never got that far (a broken
// build, a crash) must not trap the user in the window.
gboolean App::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  auto* app = static_cast<App*>(self);
  if (!app->events_.ready()) return FALSE;
  app->events_.send({"close-requested", "null"});
  return TRUE;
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

int run_veldra(StartRequest request, Automation automation) {
  choose_rendering_mode();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running Veldra: cannot open the display\n");
    return 1;
  }
  g_set_application_name("Veldra");
  gtk_window_set_default_icon_name(kAppId);
  App app(std::move(request), automation);
  return app.run();
}

}  // namespace veldra::shell
