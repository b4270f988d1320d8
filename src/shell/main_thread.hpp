#pragma once
// Handing work from the core's threads to the GTK main thread, which owns every GTK and WebKit
// object.
#include <functional>

namespace veldra::shell {

// Queues `work` to run once on the main loop. It always queues, never runs on the caller's
// thread, so it is safe from any thread and even while the main loop is not running.
void run_on_main(std::function<void()> work);

}  // namespace veldra::shell
