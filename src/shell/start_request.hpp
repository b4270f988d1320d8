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

// What the program was started to do: print a few words without opening a window, or open one.
enum class Launch { Window, Help, Version };

struct CommandLine {
  Launch launch = Launch::Window;
  StartRequest request;
};

// "--help" or "--version" as the first argument asks for that text. "--" as the first argument
// only ends the options, so `veldra -- --help` opens a file named --help. Anything else is read
// by read_start_request.
CommandLine read_command_line(std::span<const std::string> args);

}  // namespace veldra::shell
