/*
 * Maps a request URI to an embedded file by exact path, and a path to its MIME type by extension.
 */
#include "shell/page_assets.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace veldra::shell {

bool is_app_uri(std::string_view uri) {
  return uri.starts_with(kAppOrigin) && uri.substr(kAppOrigin.size()).starts_with('/');
}

const PageAsset* find_page_asset(std::span<const PageAsset> assets, std::string_view uri) {
  if (!is_app_uri(uri)) return nullptr;
  std::string_view path = uri.substr(kAppOrigin.size());
  // Vite adds no query strings; the path alone names the file.
  path = path.substr(0, path.find_first_of("?#"));
  if (path == "/") path = "/index.html";
  const auto found = std::ranges::find(assets, path, &PageAsset::path);
  return found == assets.end() ? nullptr : &*found;
}

std::string_view content_type_for(std::string_view path) {
  // WebKit refuses module scripts served as anything but a JavaScript type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
  }};
  for (const auto& [extension, type] : kTypes) {
    // The dot is part of the match, so ".js" does not catch "/a.mjs" or "/a.json" and the table's
    // order is free.
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace veldra::shell
