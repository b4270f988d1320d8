#pragma once
// The command bridge: one table of named commands, JSON arguments in, a JSON result or one error
// message out. Both the desktop shell and the headless driver talk to the core only through this.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/clipboard_service.hpp"
#include "core/dialogs.hpp"

namespace veldra {

struct Reply {
  bool ok = false;
  std::string text;  // ok: the JSON text of the result; otherwise the error message as plain text
};

class Bridge {
 public:
  // The platform's services; both outlive the bridge.
  Bridge(Dialogs& dialogs, ClipboardService& clipboard);
  ~Bridge();  // answers every queued call, then stops the worker threads
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  using Done = std::function<void(Reply)>;

  // Queues one call and returns at once. Document commands run one at a time, in the order they
  // were submitted, on the bridge's command thread; the dialog commands run as tasks on their own
  // threads so a shown dialog never holds up the others. `done` is called exactly once, on one of
  // those threads (never on the caller's); the caller marshals it where it needs it.
  void submit(std::string name, std::string args_json, Done done);

  // Runs one call and waits for its answer: for tests and tools.
  Reply call(std::string_view name, std::string_view args_json);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace veldra
