#pragma once
// The page's origin: the app's own scheme serving the embedded files under the content security
// policy, a view that may load nothing else, and the folder where the page keeps its data.
#include <string>

#include <webkit2/webkit2.h>

namespace veldra::shell {

inline constexpr const char* kPageUri = "veldra://app/index.html";

// A web context that serves the page from the app's scheme and keeps its localStorage in
// page_data_directory().
WebKitWebContext* create_page_context();

// Keeps the view on the app's own page and denies it every permission. The bridge cannot tell
// which frame calls it, so nothing else may ever load.
void confine_view(WebKitWebView* view);

// $XDG_DATA_HOME/veldra, where the page's localStorage lives.
std::string page_data_directory();

}  // namespace veldra::shell
