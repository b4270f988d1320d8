#pragma once
// File links: the desktop hands files to the program as file:// URLs.
#include <optional>
#include <string>
#include <string_view>

namespace veldra::shell {

// True when the text is a URL of the file scheme (the scheme compared without case).
bool is_file_url(std::string_view text);

// The local path a file link names, as UTF-8 text: the core's reading of file URLs (an empty or
// "localhost" host, percent-decoding), and nothing for a URL it cannot read or a path that is not
// valid UTF-8.
std::optional<std::string> path_from_file_url(std::string_view url);

}  // namespace veldra::shell
