/*
 * Adds a UTF-8 check to the core's URL reading, and tells file links by their first five
 * characters.
 */
#include "shell/file_url.hpp"

#include "core/encoding.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

namespace veldra::shell {

bool is_file_url(std::string_view text) {
  constexpr std::string_view scheme = "file:";
  return text.size() >= scheme.size() && equals_ignoring_ascii_case(text.substr(0, scheme.size()), scheme);
}

std::optional<std::string> path_from_file_url(std::string_view url) {
  auto path = file_url_to_path(url);
  if (!path || !is_valid_utf8(*path)) return std::nullopt;
  return path;
}

}  // namespace veldra::shell
