#pragma once
// What the command line asks the window to open.
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veldra::shell {

struct StartRequest {
  // The first argument, verbatim, unless it is a file link: sent as `open-file` after 800 ms.
  std::optional<std::string> startup_path;
  // The local paths of every file: URL argument, in order; invalid links are left out.
  std::vector<std::string> file_links;
};

// `args` are the arguments after the program name. The desktop entry passes file links as file://
// URLs (%U), several at once; any other first argument is a path given by hand.
StartRequest read_start_request(std::span<const std::string> args);

}  // namespace veldra::shell
