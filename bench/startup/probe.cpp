// Starts a program under X and reports, in ms from its exec, when its top-level window was mapped
// and when the window first showed the picture it finally settles on (the last picture drawn
// before it stays unchanged for --settle-ms; with --detailed, only a picture of more than one
// colour counts, so a window that is still blank is not taken for settled). Frames are seen through XDamage and compared by a
// hash of the window's pixels. Prints one JSON line; ends the program afterwards.
// With each picture it notes the CPU time the program's processes (the program and every process it
// started, such as WebKit's web and network processes) had used by then: a figure that load on a
// shared machine barely moves, unlike the times, so "cpu_ms" is that figure at the settled picture
// and "web_process_cpu_ms" the part of it that WebKit's web process, where the page runs, used.
// Usage: veldra-startup-probe [--settle-ms N] [--timeout-ms N] [--detailed 1] [--picture FILE.ppm]
//        [--region X,Y,W,H] [--frames DIR] PROGRAM [ARGS...]
// --region looks only at that part of the window (e.g. the table, without a status bar whose
// passing messages would move the settled picture later).
// --picture keeps the settled picture, to see what was measured; --frames keeps every picture seen,
// named by its order and time, to see what moved the settled picture later.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Picture {
  std::uint64_t hash;
  bool one_colour;
};

struct CpuTime {
  double all_ms = 0;          // the program and every process below it
  double web_process_ms = 0;  // of that, WebKit's web processes, where pages are laid out and drawn
};

struct Frame {
  double at_ms;
  Picture picture;
  CpuTime cpu;
};

struct Region {
  int x = 0;
  int y = 0;
  int width = 0;  // 0: the whole window
  int height = 0;
};

Region region;

XImage* grab(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return nullptr;
  const int width = region.width ? std::min(region.width, attributes.width - region.x) : attributes.width;
  const int height = region.height ? std::min(region.height, attributes.height - region.y) : attributes.height;
  if (width <= 0 || height <= 0) return nullptr;
  return XGetImage(display, window, region.x, region.y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                   AllPlanes, ZPixmap);
}

std::optional<Picture> look_at(Display* display, Window window) {
  XImage* image = grab(display, window);
  if (!image) return std::nullopt;
  Picture picture{1469598103934665603ULL, true};
  const auto size = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
  // Only the colour bits: the unused byte of a 32-bit pixel changes with how WebKit composites
  // (the same picture drawn by another path), which no one sees.
  std::uint64_t colour_bits = ~0ULL;
  if (image->bits_per_pixel == 32) {
    const std::uint64_t pixel = image->red_mask | image->green_mask | image->blue_mask;
    colour_bits = pixel << 32 | pixel;
  }
  std::uint64_t first = 0;
  std::memcpy(&first, image->data, 8);
  first &= colour_bits;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, image->data + i, 8);
    word &= colour_bits;
    picture.hash = (picture.hash ^ word) * 1099511628211ULL;
    picture.one_colour = picture.one_colour && word == first;
  }
  XDestroyImage(image);
  return picture;
}

void save_picture(Display* display, Window window, const char* path) {
  XImage* image = grab(display, window);
  FILE* file = image ? std::fopen(path, "wb") : nullptr;
  if (file) {
    std::fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                      static_cast<unsigned char>(pixel)};
        std::fwrite(rgb, 1, 3, file);
      }
    }
    std::fclose(file);
  }
  if (image) XDestroyImage(image);
}

struct ProcessTimes {
  pid_t parent;
  std::string name;  // as the kernel keeps it: the first 15 bytes
  double cpu_ms;
};

// User and system time of a process and of its children it has waited for, from /proc/PID/stat.
std::optional<ProcessTimes> process_times(const std::string& pid) {
  FILE* file = std::fopen(("/proc/" + pid + "/stat").c_str(), "r");
  if (!file) return std::nullopt;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, file) != nullptr;
  std::fclose(file);
  // The command name in parentheses may hold spaces; the fields after it are plain numbers.
  const char* name = read ? std::strchr(line, '(') : nullptr;
  const char* fields = name ? std::strrchr(name, ')') : nullptr;
  int parent = 0;
  unsigned long long user = 0, system = 0, children_user = 0, children_system = 0;
  if (!fields || std::sscanf(fields + 2, "%*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %llu %llu", &parent,
                             &user, &system, &children_user, &children_system) != 5) {
    return std::nullopt;
  }
  const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return ProcessTimes{parent, std::string(name + 1, fields),
                      static_cast<double>(user + system + children_user + children_system) * tick_ms};
}

// The CPU time used so far by `root` and every process below it that is still running.
CpuTime tree_cpu(pid_t root) {
  std::map<pid_t, ProcessTimes> processes;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
      if (auto times = process_times(entry->d_name)) processes[std::atoi(entry->d_name)] = *times;
    }
    closedir(proc);
  }
  CpuTime total;
  for (const auto& [pid, times] : processes) {
    for (pid_t up = pid; up > 1; up = processes.contains(up) ? processes.at(up).parent : 0) {
      if (up == root) {
        total.all_ms += times.cpu_ms;
        if (times.name.starts_with("WebKitWebProces")) total.web_process_ms += times.cpu_ms;
        break;
      }
    }
  }
  return total;
}

// A window of the program's own, not GTK's 1x1 helpers or a popup.
bool is_top_level(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && !attributes.override_redirect &&
         attributes.width >= 200 && attributes.height >= 200;
}

pid_t start(char** argv) {
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[0], argv);
    std::perror("exec");
    _exit(127);
  }
  return child;
}

void stop(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int settle_ms = 1500;
  int timeout_ms = 60000;
  const char* picture = nullptr;
  const char* frames_dir = nullptr;
  bool detailed = false;
  int first = 1;
  for (; first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0; first += 2) {
    if (std::strcmp(argv[first], "--settle-ms") == 0) settle_ms = std::atoi(argv[first + 1]);
    if (std::strcmp(argv[first], "--timeout-ms") == 0) timeout_ms = std::atoi(argv[first + 1]);
    if (std::strcmp(argv[first], "--picture") == 0) picture = argv[first + 1];
    if (std::strcmp(argv[first], "--frames") == 0) frames_dir = argv[first + 1];
    if (std::strcmp(argv[first], "--detailed") == 0) detailed = std::atoi(argv[first + 1]) != 0;
    if (std::strcmp(argv[first], "--region") == 0) {
      std::sscanf(argv[first + 1], "%d,%d,%d,%d", &region.x, &region.y, &region.width, &region.height);
    }
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: %s [--settle-ms N] [--timeout-ms N] [--detailed 1] [--picture FILE] [--region X,Y,W,H] [--frames DIR] PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  int damage_event = 0;
  int damage_error = 0;
  if (!display || !XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fprintf(stderr, "probe: no X display with the DAMAGE extension\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point started = Clock::now();
  const pid_t child = start(argv + first);
  Window window = 0;
  double mapped_ms = -1;
  std::vector<Frame> frames;
  const int connection = ConnectionNumber(display);
  bool settled = false;
  for (;;) {
    const double now = ms_since(started);
    settled = !frames.empty() && now - frames.back().at_ms > settle_ms &&
              !(detailed && frames.back().picture.one_colour);
    if (now > timeout_ms || settled) break;
    if (!XPending(display)) {
      pollfd ready{connection, POLLIN, 0};
      poll(&ready, 1, 20);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    bool damaged = false;
    if (event.type == MapNotify && !window && is_top_level(display, event.xmap.window)) {
      window = event.xmap.window;
      mapped_ms = ms_since(started);
      XDamageCreate(display, window, XDamageReportNonEmpty);
      damaged = true;
    } else if (event.type == damage_event + XDamageNotify) {
      XDamageSubtract(display, reinterpret_cast<XDamageNotifyEvent*>(&event)->damage, None, None);
      damaged = true;
    }
    if (!damaged) continue;
    const double seen = ms_since(started);
    if (auto seen_picture = look_at(display, window);
        seen_picture && (frames.empty() || frames.back().picture.hash != seen_picture->hash)) {
      frames.push_back({seen, *seen_picture, tree_cpu(child)});
      if (frames_dir) {
        const std::string path = std::string(frames_dir) + "/" + std::to_string(frames.size()) + "-" +
                                 std::to_string(static_cast<int>(seen)) + ".ppm";
        save_picture(display, window, path.c_str());
      }
    }
  }
  if (picture && window) save_picture(display, window, picture);
  stop(child);
  if (!settled) {
    std::printf("{\"mapped_ms\": %.1f, \"final_frame_ms\": null, \"cpu_ms\": null, \"web_process_cpu_ms\": null, "
                "\"frames\": %zu}\n",
                mapped_ms, frames.size());
    return 1;
  }
  const Frame* final_frame = &frames.back();
  for (const Frame& frame : frames) {
    if (frame.picture.hash == frames.back().picture.hash) {
      final_frame = &frame;
      break;
    }
  }
  std::printf("{\"mapped_ms\": %.1f, \"final_frame_ms\": %.1f, \"cpu_ms\": %.0f, \"web_process_cpu_ms\": %.0f, "
              "\"frames\": %zu}\n",
              mapped_ms, final_frame->at_ms, final_frame->cpu.all_ms, final_frame->cpu.web_process_ms, frames.size());
  return 0;
}
