#pragma once
// The web view and everything behind it (WebKitGTK, the core) live in a module that the program
// loads once its window is on the screen: the window shows without waiting for WebKit's hundred
// libraries to load and start. (Not on a second thread meanwhile: the libraries' constructors
// load modules through GLib, whose lock GTK may hold while it waits for the loader's.)
#include <future>
#include <span>
#include <string>

#include <gtk/gtk.h>

#include "shell/page_assets.hpp"
#include "shell/run.hpp"

namespace veldra::shell {

inline constexpr const char* kViewModule = "libveldra-view.so";

// What the module needs from the program: the window, already on the screen in the page's
// remembered background, when the program started (g_get_monotonic_time), the page the program
// embeds and the user stylesheet with the page's usable font lists, worked out meanwhile.
struct ViewStart {
  GtkWindow* window;
  gint64 started_us;
  GdkRGBA background;
  StartRequest request;
  Automation automation;
  std::span<const PageAsset> page;
  std::future<std::string> font_lists;
};

class App;

}  // namespace veldra::shell

extern "C" {
// Fills the window with the web view and starts the page; the result lives until veldra_view_stop.
veldra::shell::App* veldra_view_start(veldra::shell::ViewStart start);
// Ends what veldra_view_start began, once the window is gone; returns the process's exit status.
int veldra_view_stop(veldra::shell::App* app);
}
