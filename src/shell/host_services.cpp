/*
 * Answers the page's script messages, which come through two handlers: "core" passes a named
 * command and its JSON text to the bridge, "shell" looks an operation up in a table and runs it on
 * the main thread. Each message first becomes a PendingReply, which keeps the reply usable after
 * the signal handler returns; answer() then sends one JSON string and releases it. Core results go
 * through the main loop before they are answered. set_view() has to come before the page's first
 * message, since the zoom and background operations use the view.
 */
#include "shell/host_services.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/main_thread.hpp"
#include "shell/transport.hpp"
#include "shell/window_background.hpp"

namespace veldra::shell {
namespace {

// Takes one reference each on the reply and the script context. answer() gives both back, so a
// held reply must be answered exactly once: a second call would use released objects, and no call
// would leak them and leave the page waiting.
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

// Gives nothing when the message is not an object, or the property is missing or not a string.
// Numbers are not converted: a cmd of 5 is refused like a missing one.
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

using ShellOp = void (HostServices::*)(const Json&, PendingReply);

struct ShellOpEntry {
  std::string_view name;
  ShellOp handler;
};

// A handler listed here takes over the reply, so a new one must see it answered on each of its
// paths, errors included.
constexpr ShellOpEntry kShellOps[] = {
    {"ready", &HostServices::on_ready},
    {"set_zoom", &HostServices::on_set_zoom},
    {"remember_background", &HostServices::on_remember_background},
    {"clipboard_read", &HostServices::on_clipboard_read},
    {"clipboard_write", &HostServices::on_clipboard_write},
    {"destroy", &HostServices::on_destroy},
};

}  // namespace

HostServices::HostServices(Bridge& bridge, PageEvents& events, GtkClipboardService& clipboard,
                           std::function<void()> close_window)
    : bridge_(bridge), events_(events), clipboard_(clipboard), close_window_(std::move(close_window)) {}

WebKitUserContentManager* HostServices::create_content_manager() {
  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  // Connected before the names are registered, so no message can arrive without a listener. The
  // part after "::" must equal the registered name.
  g_signal_connect(scripts, "script-message-with-reply-received::core", G_CALLBACK(on_core_message), this);
  g_signal_connect(scripts, "script-message-with-reply-received::shell", G_CALLBACK(on_shell_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "core", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "shell", nullptr);
  return scripts;
}

gboolean HostServices::on_core_message(WebKitUserContentManager*, JSCValue* message,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  const PendingReply pending = hold_reply(message, reply);
  auto name = string_property(message, "cmd");
  auto args = string_property(message, "json");
  if (!name || !args) {
    answer(pending, error_reply("A command needs a name and its arguments as JSON text"));
    return TRUE;
  }
  // The result is encoded on the thread that delivers it; only the answer, which touches script
  // objects, moves to the main thread.
  static_cast<HostServices*>(self)->bridge_.submit(std::move(*name), std::move(*args), [pending](Reply result) {
    run_on_main([pending, json = encode_reply(result)] { answer(pending, json); });
  });
  return TRUE;
}

gboolean HostServices::on_shell_message(WebKitUserContentManager*, JSCValue* message,
                                        WebKitScriptMessageReply* reply, gpointer self) {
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
      (static_cast<HostServices*>(self)->*entry.handler)(read->fields, pending);
      return TRUE;
    }
  }
  answer(pending, error_reply("Unknown host operation: " + read->op));
  return TRUE;
}

void HostServices::on_ready(const Json&, PendingReply reply) {
  answer(reply, ok_reply(nullptr));
  events_.page_ready();
}

void HostServices::on_set_zoom(const Json& message, PendingReply reply) {
  const auto factor = message.find("factor");
  // The type is tested first because get<double>() throws on a value that is not a number. Zero
  // and -1 are refused; 1.25 passes.
  if (factor == message.end() || !factor->is_number() || !std::isfinite(factor->get<double>()) ||
      factor->get<double>() <= 0) {
    answer(reply, error_reply("set_zoom needs a positive number as factor"));
    return;
  }
  webkit_web_view_set_zoom_level(view_, factor->get<double>());
  answer(reply, ok_reply(nullptr));
}

// The view draws the colour where the page has not drawn yet, and the next start paints the window
// in it.
void HostServices::on_remember_background(const Json& message, PendingReply reply) {
  const auto color = message.find("color");
  if (color == message.end() || !color->is_string()) {
    answer(reply, error_reply("remember_background needs a color"));
    return;
  }
  // A colour refused here leaves the view's background as it was.
  const auto kept = remember_background(color->get_ref<const std::string&>());
  if (!kept) {
    answer(reply, error_reply(kept.error()));
    return;
  }
  webkit_web_view_set_background_color(view_, &*kept);
  answer(reply, ok_reply(nullptr));
}

void HostServices::on_clipboard_read(const Json&, PendingReply reply) {
  // The callback runs at once when this window owns the clipboard, otherwise after this handler
  // has returned, so it holds the reply by value.
  clipboard_.request([reply](SharedText text) { answer(reply, ok_reply(std::string(text->view()))); });
}

void HostServices::on_clipboard_write(const Json& message, PendingReply reply) {
  const auto text = message.find("text");
  if (text == message.end() || !text->is_string()) {
    answer(reply, error_reply("clipboard_write needs a text"));
    return;
  }
  // The parsed message ends with this call, while the clipboard serves the text until another
  // owner takes over, so the text needs its own copy.
  const bool taken = clipboard_.offer(ClipboardText::copy_of(text->get_ref<const std::string&>()));
  answer(reply, taken ? ok_reply(nullptr) : error_reply("The system clipboard refused the text"));
}

// Answers first, then closes from the main loop, so the page's promise settles before it goes.
void HostServices::on_destroy(const Json&, PendingReply reply) {
  answer(reply, ok_reply(nullptr));
  close_window_();
}

}  // namespace veldra::shell
