#pragma once
// The page's files, embedded in the program at build time and served from the app's own origin.
#include <span>
#include <string_view>

namespace veldra::shell {

struct PageAsset {
  std::string_view path;   // from the page's root, e.g. "/assets/index-3f2a.js"
  std::string_view bytes;
};

// Generated from the page's build output; the whole allow-list of what the scheme serves.
std::span<const PageAsset> page_assets();

inline constexpr std::string_view kAppOrigin = "veldra://app";
inline constexpr std::string_view kAppScheme = "veldra";
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'none'; frame-src 'none'; object-src 'none'; base-uri 'none'";

// True for a URI of the app's own origin, the only one the web view may load.
bool is_app_uri(std::string_view uri);

// The asset a request URI names, or null (answered with 404). Only exact paths of the list match:
// no file system, no normalisation, so "..", encoded dots and case tricks find nothing.
const PageAsset* find_page_asset(std::span<const PageAsset> assets, std::string_view uri);

// The MIME type the web view needs for a file of the page, from its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace veldra::shell
