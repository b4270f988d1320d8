#pragma once
// What the command line asks the window to open.
#include <chrono>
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

// Whether the page is sent a file to open as soon as it listens.
bool opens_file(const StartRequest& request);

// The start-up path goes to the page this long after the program started, and not before the page
// listens.
inline constexpr std::chrono::milliseconds kStartupPathDelay{800};

// What is left of kStartupPathDelay once `elapsed` has passed since the program started: the
// window's and the web view's own start count towards it, so it costs nothing when they take
// longer.
std::chrono::milliseconds startup_path_wait(std::chrono::milliseconds elapsed);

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
