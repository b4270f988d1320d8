#pragma once
// The command bridge: one table of named commands, JSON arguments in, a JSON result or one error
// message out. Both the desktop shell and the headless driver talk to the core only through this.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/commands.hpp"
#include "core/dialogs.hpp"

namespace veldra {

// The bridge's own command: stops the running call and every call made before it. It never waits
// in the queue, and answers null at once.
inline constexpr std::string_view kCancelWork = "cancel_work";
// The event that tells how far a long call has come: {"task", "done", "total"}.
inline constexpr std::string_view kProgressEvent = "progress";

struct Reply {
  bool ok = false;
  std::string text;  // ok: the JSON text of the result; otherwise the error message as plain text
};

// Runs one call whose arguments are decoded, on the calling thread, and encodes its answer. The
// noexcept boundary: whatever goes wrong inside a command answers an error, never takes the window
// down.
Reply run_command(const CommandSpec& command, CommandContext& context, const Args& args) noexcept;

class Bridge {
 public:
  // Receives the events the core sends on its own (`progress`), with their payload as JSON text.
  // Called on the bridge's threads; the receiver marshals them where it needs them.
  using EventSink = std::function<void(std::string name, std::string payload_json)>;

  // `dialogs` and `clipboard` are the platform's services and outlive the bridge. `commands` is
  // the table served; tests give their own to reach the bridge's edges.
  Bridge(Dialogs& dialogs, ClipboardService& clipboard, EventSink events = {},
         const std::vector<CommandSpec>& commands = command_table());
  ~Bridge();  // answers every queued call, then stops the worker threads
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  using Done = std::function<void(Reply)>;

  // Queues one call and returns at once. Document commands run one at a time, in the order they
  // were submitted, on the bridge's command thread; the dialog commands run as tasks on their own
  // threads so a shown dialog never holds up the others. `done` is called exactly once, on one of
  // those threads, except for `cancel_work`, which is answered before submit returns; the caller
  // marshals it where it needs it.
  void submit(std::string name, std::string args_json, Done done);

  // Runs one call and waits for its answer: for tests and tools.
  Reply call(std::string_view name, std::string_view args_json);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace veldra
