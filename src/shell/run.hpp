#pragma once
// The program's entry, kept free of GTK and WebKit headers.
#include "shell/start_request.hpp"

namespace veldra::shell {

// Automation lets WebKitWebDriver drive the window; only tests and tools ask for it.
enum class Automation { Off, Allowed };

// Starts the window and runs it until it is destroyed; returns the process's exit status.
int run_veldra(StartRequest request, Automation automation);

}  // namespace veldra::shell
