/*
 * Runs named commands away from the caller's thread and hands each outcome to the call's callback.
 * submit numbers a call and decodes its arguments, then either queues a job for the single command
 * thread or starts a detached thread for it; both ways lead to answer, which runs the handler
 * through run_command. One mutex and one condition variable serve the queue, the count of running
 * tasks and shutdown. A cancel passes by the queue and only moves a mark that is compared with
 * call numbers.
 */
#include "core/bridge.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

#include "core/arguments.hpp"

namespace veldra {

Reply run_command(const CommandSpec& command, CommandContext& context, const Args& args) noexcept {
  try {
    Result<Json> result = command.handler(context, args);
    if (!result) return Reply{false, result.error()};
    return Reply{true, result.value().dump(-1, ' ', false, Json::error_handler_t::replace)};
  } catch (const std::exception& error) {
    return Reply{false, std::string("Internal error: ") + error.what()};
  } catch (...) {
    return Reply{false, "Internal error"};
  }
}

struct Bridge::Impl {
  Impl(Dialogs& dialogs, ClipboardService& clipboard, EventSink events, const std::vector<CommandSpec>& commands)
      : dialogs(dialogs),
        clipboard(clipboard),
        events(std::move(events)),
        commands(commands),
        command_thread([this] { serve_commands(); }) {}

  ~Impl() {
    std::unique_lock lock(mutex);
    stopping = true;
    wakeup.notify_all();
    wakeup.wait(lock, [this] { return running_tasks == 0; });
    // The command thread takes the mutex to fetch each queued job, so joining it with the mutex
    // held would never end.
    lock.unlock();
    command_thread.join();
  }

  // A call that has passed the argument check, with its place among all calls.
  struct Call {
    const CommandSpec* command;
    Args args;
    uint64_t number;
    Done done;
  };

  void answer(Call& call) {
    Work work(call.number, &cancel_mark, progress_sink());
    CommandContext context{cache, dialogs, clipboard, work};
    call.done(run_command(*call.command, context, call.args));
  }

  Work::ProgressSink progress_sink() {
    if (!events) return {};
    return [this](std::string_view task, uint64_t done, uint64_t total) {
      events(std::string(kProgressEvent), Json{{"task", task}, {"done", done}, {"total", total}}.dump());
    };
  }

  void submit(std::string name, std::string args_json, Done done) {
    std::unique_lock lock(mutex);
    const uint64_t number = next_number++;
    if (name == kCancelWork) {
      // A cancel takes a number too: one numbered 5 covers calls 1 to 4, and call 6 is unaffected.
      // Storing under the mutex keeps the mark from moving back.
      cancel_mark.store(number, std::memory_order_relaxed);
      lock.unlock();
      done(Reply{true, "null"});
      return;
    }
    lock.unlock();
    // Lookup and decoding run without the mutex, so large arguments do not hold up the command
    // thread or other callers.
    const CommandSpec* command = find_command(name, commands);
    Result<Args> args = command == nullptr ? Result<Args>(Error{"Unknown command: " + name})
                                           : decode_arguments(*command, args_json);
    lock.lock();
    if (!args) {
      // Refusals are answered from the command thread too, in arrival order.
      queue.push_back([reply = Reply{false, args.error()}, done = std::move(done)] { done(reply); });
    } else if (command->runs == RunsOn::Task) {
      start_task(Call{command, std::move(args).value(), number, std::move(done)});
      return;
    } else {
      queue.push_back([this, call = Call{command, std::move(args).value(), number, std::move(done)}]() mutable {
        answer(call);
      });
    }
    wakeup.notify_one();
  }

  // Called with `mutex` held. A task thread is detached and counted rather than kept, so it is
  // gone as soon as its dialog and its command are done; shutting down waits for the count.
  void start_task(Call call) {
    std::thread([this, call = std::move(call)]() mutable {
      {
        Call mine = std::move(call);  // nothing of the call outlives the count below
        answer(mine);
      }
      std::lock_guard lock(mutex);
      --running_tasks;
      // Notifying with the mutex held keeps the destructor from going on to destroy the condition
      // variable while it is in use here.
      wakeup.notify_all();
    }).detach();
    // The new thread cannot lower the count before this line, since it needs the mutex that the
    // caller still holds.
    ++running_tasks;
  }

  void serve_commands() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex);
        wakeup.wait(lock, [this] { return stopping || !queue.empty(); });
        // The queue can be empty here only when stopping, so calls already queued are answered
        // before the thread ends.
        if (queue.empty()) return;
        job = std::move(queue.front());
        queue.pop_front();
      }
      job();
    }
  }

  Dialogs& dialogs;
  ClipboardService& clipboard;
  EventSink events;
  const std::vector<CommandSpec>& commands;
  CsvCache cache;
  std::mutex mutex;
  std::condition_variable wakeup;
  std::deque<std::function<void()>> queue;
  size_t running_tasks = 0;
  bool stopping = false;
  uint64_t next_number = 1;  // Work number 0 belongs to work nobody can cancel
  // Every call numbered below this is cancelled.
  std::atomic<uint64_t> cancel_mark{0};
  // Declared last so that it is initialised last: the thread uses the other members as soon as it
  // starts.
  std::thread command_thread;
};

Bridge::Bridge(Dialogs& dialogs, ClipboardService& clipboard, EventSink events,
               const std::vector<CommandSpec>& commands)
    : impl_(std::make_unique<Impl>(dialogs, clipboard, std::move(events), commands)) {}

Bridge::~Bridge() = default;

void Bridge::submit(std::string name, std::string args_json, Done done) {
  impl_->submit(std::move(name), std::move(args_json), std::move(done));
}

Reply Bridge::call(std::string_view name, std::string_view args_json) {
  // std::function needs a copyable target and a promise can only be moved, hence the shared
  // pointer.
  auto answer = std::make_shared<std::promise<Reply>>();
  std::future<Reply> reply = answer->get_future();
  submit(std::string(name), std::string(args_json), [answer](Reply r) { answer->set_value(std::move(r)); });
  return reply.get();
}

}  // namespace veldra
