/*
 * Turns the program's arguments into a choice of what to launch and which files to open, and works
 * out how much of the start-up delay is left; read_command_line settles a leading option first and
 * hands the other arguments to read_start_request.
 */
#include "shell/start_request.hpp"

#include <algorithm>

#include "shell/file_url.hpp"

namespace veldra::shell {

StartRequest read_start_request(std::span<const std::string> args) {
  StartRequest request;
  if (!args.empty() && !is_file_url(args.front())) request.startup_path = args.front();
  for (const std::string& arg : args) {
    if (!is_file_url(arg)) continue;
    if (auto path = path_from_file_url(arg)) request.file_links.push_back(std::move(*path));
  }
  return request;
}

bool opens_file(const StartRequest& request) {
  return request.startup_path.has_value() || !request.file_links.empty();
}

std::chrono::milliseconds startup_path_wait(std::chrono::milliseconds elapsed) {
  // Clamped at zero: 300 ms elapsed leaves 500 ms, and 1000 ms leaves none instead of minus 200.
  return std::max(kStartupPathDelay - elapsed, std::chrono::milliseconds::zero());
}

CommandLine read_command_line(std::span<const std::string> args) {
  if (!args.empty()) {
    if (args.front() == "--help") return {Launch::Help, {}};
    if (args.front() == "--version") return {Launch::Version, {}};
    if (args.front() == "--") args = args.subspan(1);
  }
  return {Launch::Window, read_start_request(args)};
}

}  // namespace veldra::shell
