// Veldra: a lightweight desktop CSV editor.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/run.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const char* automation = std::getenv("VELDRA_AUTOMATION");
  return veldra::shell::run_veldra(veldra::shell::read_start_request(args),
                                   automation && std::string_view(automation) == "1"
                                       ? veldra::shell::Automation::Allowed
                                       : veldra::shell::Automation::Off);
}
