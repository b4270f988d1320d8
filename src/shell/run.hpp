#pragma once
// The program's entry, kept free of GTK and WebKit headers.
#include <span>

#include "shell/page_assets.hpp"
#include "shell/start_request.hpp"

namespace veldra::shell {

// Automation lets WebKitWebDriver drive the window; only tests and tools ask for it.
enum class Automation { Off, Allowed };

// Starts the window showing `page` and runs it until it is destroyed; returns the process's exit
// status.
int run_veldra(StartRequest request, Automation automation, std::span<const PageAsset> page);

}  // namespace veldra::shell
