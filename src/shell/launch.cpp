// The program's side of the start: the window first, in the page's remembered background; once it
// is on the screen the view module is loaded and fills it.
#include <dlfcn.h>

#include <cstdio>
#include <future>
#include <string>
#include <utility>

#include <gtk/gtk.h>

#include "shell/page_fonts.hpp"
#include "shell/rendering.hpp"
#include "shell/run.hpp"
#include "shell/view_module.hpp"
#include "shell/window_background.hpp"

namespace veldra::shell {
namespace {

constexpr const char* kAppId = "org.veldra.Veldra";

// The module's handle, or null with the loader's message in `error`. It is never unloaded: WebKit's
// libraries do not expect it.
void* load_view_module(std::string& error) {
  void* module = dlopen(kViewModule, RTLD_NOW | RTLD_LOCAL);
  if (!module) error = dlerror();
  return module;
}

struct Startup {
  ViewStart start{};
  void* module = nullptr;
  guint pending_view = 0;
  App* app = nullptr;
  int exit_status = 0;
};

void fail(Startup& startup, const std::string& reason) {
  std::fprintf(stderr, "error while running Veldra: %s\n", reason.c_str());
  startup.exit_status = 1;
  gtk_widget_destroy(GTK_WIDGET(startup.start.window));
}

void fill_window(Startup& startup) {
  std::string error;
  startup.module = load_view_module(error);
  if (!startup.module) return fail(startup, error);
  auto* start = reinterpret_cast<decltype(&veldra_view_start)>(dlsym(startup.module, "veldra_view_start"));
  if (!start) return fail(startup, "the view module has no entry point");
  startup.app = start(std::move(startup.start));
}

void paint_background(GtkWidget* window, const GdkRGBA& background) {
  char* css_colour = gdk_rgba_to_string(&background);
  char* css = g_strdup_printf("window { background-color: %s; }", css_colour);
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(style),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);
  g_free(css);
  g_free(css_colour);
}

gboolean on_first_draw(GtkWidget* window, cairo_t*, gpointer data) {
  auto* startup = static_cast<Startup*>(data);
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(on_first_draw), data);
  // Once the frame has reached the screen, not inside its drawing.
  startup->pending_view = g_idle_add(
      [](gpointer data) {
        auto* startup = static_cast<Startup*>(data);
        startup->pending_view = 0;
        fill_window(*startup);
        return G_SOURCE_REMOVE;
      },
      startup);
  return FALSE;
}

GtkWindow* create_window(Startup& startup) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Veldra");
  gtk_window_set_role(GTK_WINDOW(window), "main");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  GdkGeometry minimum{};
  minimum.min_width = 600;
  minimum.min_height = 400;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  paint_background(window, startup.start.background);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect_after(window, "draw", G_CALLBACK(on_first_draw), &startup);
  gtk_widget_show(window);
  gtk_window_present(GTK_WINDOW(window));
  return GTK_WINDOW(window);
}

}  // namespace

int run_veldra(StartRequest request, Automation automation, std::span<const PageAsset> page) {
  // Before WebKit's libraries load: WebKit reads it once.
  choose_rendering_mode();
  const gint64 started_us = g_get_monotonic_time();
  // Beside the window and the view module's loading, ready before the page's first layout.
  std::future<std::string> font_lists =
      std::async(std::launch::async, [] { return usable_font_lists_style_sheet(nullptr); });
  Startup startup;
  startup.start = {nullptr, started_us, remembered_background(), std::move(request), automation, page,
                   std::move(font_lists)};
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running Veldra: cannot open the display\n");
    return 1;
  }
  g_set_application_name("Veldra");
  gtk_window_set_default_icon_name(kAppId);
  startup.start.window = create_window(startup);
  gtk_main();
  if (startup.pending_view) g_source_remove(startup.pending_view);
  if (startup.app) {
    auto* stop = reinterpret_cast<decltype(&veldra_view_stop)>(dlsym(startup.module, "veldra_view_stop"));
    return stop(startup.app);
  }
  return startup.exit_status;
}

}  // namespace veldra::shell
