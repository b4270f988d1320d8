// Veldra: a lightweight desktop CSV editor.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/run.hpp"
#include "shell/start_request.hpp"

namespace {

// A raw string prints as typed, line breaks and quotes included, so indenting these lines would
// show in the output.
constexpr std::string_view kUsage = R"(Veldra – lightweight CSV editor

Usage: veldra [FILE]
       veldra --help | --version

Opens FILE, a CSV table, in a window; without FILE the window shows the
welcome panel. For a file whose name begins with "--", write
"veldra -- FILE" or "veldra ./FILE".

Options:
  --help      print this text and exit
  --version   print the version and exit

Settings (theme, zoom and recent files) are kept in $XDG_DATA_HOME/veldra,
by default ~/.local/share/veldra.
)";

// Output is buffered, so a failed write may surface only at the flush; testing both it and the
// stream's error flag lets the exit status report, say, a full disk.
int print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  // Skips argv[0], the program name: "veldra a.csv" gives one element.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const veldra::shell::CommandLine command_line = veldra::shell::read_command_line(args);
  switch (command_line.launch) {
    case veldra::shell::Launch::Help:
      return print(kUsage);
    case veldra::shell::Launch::Version:
      // Adjacent literals join at compile time, so VELDRA_VERSION must be a string literal.
      return print("veldra " VELDRA_VERSION "\n");
    case veldra::shell::Launch::Window:
      break;
  }
  // getenv gives null for an unset variable, hence the test before the string_view is built. Just
  // "1" allows automation; "true" or "01" leaves it off.
  const char* automation = std::getenv("VELDRA_AUTOMATION");
  return veldra::shell::run_veldra(command_line.request,
                                   automation && std::string_view(automation) == "1"
                                       ? veldra::shell::Automation::Allowed
                                       : veldra::shell::Automation::Off,
                                   veldra::shell::page_assets());
}
