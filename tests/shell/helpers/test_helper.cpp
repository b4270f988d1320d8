// Desktop actions the end-to-end tests need and xdotool lacks on this machine kind.
//   veldra-test-helper drag-source X Y PATH...  a window at X,Y from which a press-and-drag
//                                               drags PATH... as a uri-list
//   veldra-test-helper close WINDOW_ID          asks the window to close, as a title bar's close
//                                               button does (WM_DELETE_WINDOW)
//   veldra-test-helper clipboard-floor FILE     what writing FILE's text to the GTK clipboard costs
//                                               a minimal program: prints the milliseconds of
//                                               gtk_clipboard_set_text, and of that plus reading
//                                               the text back, as one JSON line
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

std::vector<std::string> g_uris;

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<char*> uris;
  for (std::string& uri : g_uris) uris.push_back(uri.data());
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(data, uris.data());
}

int drag_source(int x, int y, char** paths, int count) {
  for (int i = 0; i < count; ++i) {
    char* uri = g_filename_to_uri(paths[i], nullptr, nullptr);
    if (!uri) return 2;
    g_uris.emplace_back(uri);
    g_free(uri);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Veldra drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  gtk_window_move(GTK_WINDOW(window), x, y);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

int close_window(Window window) {
  Display* display = gdk_x11_get_default_xdisplay();
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int clipboard_floor(const char* path) {
  char* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path, &text, &size, nullptr)) return 2;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  const auto start = std::chrono::steady_clock::now();
  gtk_clipboard_set_text(clipboard, text, static_cast<int>(size));
  const double set = milliseconds_since(start);
  char* back = gtk_clipboard_wait_for_text(clipboard);
  const double round_trip = milliseconds_since(start);
  const bool same = back != nullptr && std::strlen(back) == size;
  std::printf("{\"bytes\":%zu,\"set_ms\":%.1f,\"set_and_read_ms\":%.1f,\"same\":%s}\n", static_cast<size_t>(size), set,
              round_trip, same ? "true" : "false");
  g_free(back);
  g_free(text);
  return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const std::string action = argc > 1 ? argv[1] : "";
  if (action == "drag-source" && argc >= 5) return drag_source(std::atoi(argv[2]), std::atoi(argv[3]), argv + 4, argc - 4);
  if (action == "close" && argc == 3) return close_window(std::strtoul(argv[2], nullptr, 0));
  if (action == "clipboard-floor" && argc == 3) return clipboard_floor(argv[2]);
  return 2;
}
