#include "shell/window_background.hpp"

#include <string>

#include "shell/data_directory.hpp"

namespace veldra::shell {
namespace {

// The page's default (dark) theme, for a first start.
constexpr const char* kDefaultBackground = "#0f1117";

std::string background_file() {
  char* path = g_build_filename(page_data_directory().c_str(), "window-background", nullptr);
  std::string file = path;
  g_free(path);
  return file;
}

}  // namespace

GdkRGBA remembered_background() {
  GdkRGBA colour;
  gdk_rgba_parse(&colour, kDefaultBackground);
  char* text = nullptr;
  if (g_file_get_contents(background_file().c_str(), &text, nullptr, nullptr)) {
    GdkRGBA kept;
    if (gdk_rgba_parse(&kept, g_strstrip(text))) colour = kept;
    g_free(text);
  }
  return colour;
}

Result<GdkRGBA> remember_background(std::string_view css_colour) {
  GdkRGBA colour;
  const std::string text(css_colour);
  if (!gdk_rgba_parse(&colour, text.c_str())) return Error{"Not a colour: " + text};
  // The page says it on every start: the file is only written when the colour changed.
  const GdkRGBA before = remembered_background();
  if (gdk_rgba_equal(&before, &colour)) return colour;
  char* kept = gdk_rgba_to_string(&colour);
  GError* failure = nullptr;
  g_file_set_contents(background_file().c_str(), kept, -1, &failure);
  g_free(kept);
  if (!failure) return colour;
  Error error{std::string("Cannot keep the window's colour: ") + failure->message};
  g_error_free(failure);
  return error;
}

}  // namespace veldra::shell
