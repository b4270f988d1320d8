#pragma once
// The colour the page last painted its background in, kept beside the page's data so the next
// start can paint the window in it before the web view has drawn anything.
#include <string_view>

#include <gdk/gdk.h>

#include "core/result.hpp"

namespace veldra::shell {

// The remembered colour, or the default theme's when none was kept or it cannot be read.
GdkRGBA remembered_background();

// Keeps `css_colour` (any colour GDK reads, e.g. "#0f1117" or "rgb(15, 17, 23)") for the next
// start and returns it read.
Result<GdkRGBA> remember_background(std::string_view css_colour);

}  // namespace veldra::shell
