#pragma once
// The page's origin: the app's own scheme serving the embedded files under the content security
// policy, and a view that may load nothing else.
#include <span>

#include <webkit2/webkit2.h>

#include "shell/page_assets.hpp"

namespace veldra::shell {

inline constexpr const char* kPageUri = "veldra://app/index.html";
// The page, told that a file from the command line is on its way, so that it does not show its
// welcome panel first.
inline constexpr const char* kPageUriOpeningFile = "veldra://app/index.html#open-file";

// A web context that serves `page` (which must outlive it) from the app's scheme and keeps its
// localStorage in page_data_directory().
WebKitWebContext* create_page_context(const std::span<const PageAsset>& page);

// Keeps the view on the app's own page and denies it every permission. The bridge cannot tell
// which frame calls it, so nothing else may ever load.
void confine_view(WebKitWebView* view);

}  // namespace veldra::shell
