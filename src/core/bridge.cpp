#include "core/bridge.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/arguments.hpp"
#include "core/commands.hpp"

namespace veldra {

struct Bridge::Impl {
  Impl(Dialogs& dialogs, ClipboardService& clipboard)
      : context{cache, dialogs, clipboard}, command_thread([this] { serve_commands(); }) {}

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wakeup.notify_all();
    command_thread.join();
    std::lock_guard lock(mutex);
    for (std::thread& task : tasks) task.join();
  }

  // The noexcept boundary: whatever goes wrong inside a command answers an error, never takes
  // the window down.
  Reply run(const CommandSpec& command, const Args& args) noexcept {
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

  void submit(std::string name, std::string args_json, Done done) {
    const CommandSpec* command = find_command(name);
    Result<Args> args = command == nullptr ? Result<Args>(Error{"Unknown command: " + name})
                                           : decode_arguments(*command, args_json);
    std::lock_guard lock(mutex);
    if (!args) {
      // Refusals are answered from the command thread too, in arrival order.
      queue.push_back([reply = Reply{false, args.error()}, done = std::move(done)] { done(reply); });
    } else if (command->runs == RunsOn::Task) {
      tasks.emplace_back([this, command, args = std::move(args).value(), done = std::move(done)] {
        done(run(*command, args));
      });
      return;
    } else {
      queue.push_back([this, command, args = std::move(args).value(), done = std::move(done)] {
        done(run(*command, args));
      });
    }
    wakeup.notify_one();
  }

  void serve_commands() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex);
        wakeup.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) return;
        job = std::move(queue.front());
        queue.pop_front();
      }
      job();
    }
  }

  CsvCache cache;
  CommandContext context;
  std::mutex mutex;
  std::condition_variable wakeup;
  std::deque<std::function<void()>> queue;
  std::vector<std::thread> tasks;
  bool stopping = false;
  std::thread command_thread;
};

Bridge::Bridge(Dialogs& dialogs, ClipboardService& clipboard)
    : impl_(std::make_unique<Impl>(dialogs, clipboard)) {}

Bridge::~Bridge() = default;

void Bridge::submit(std::string name, std::string args_json, Done done) {
  impl_->submit(std::move(name), std::move(args_json), std::move(done));
}

Reply Bridge::call(std::string_view name, std::string_view args_json) {
  auto answer = std::make_shared<std::promise<Reply>>();
  std::future<Reply> reply = answer->get_future();
  submit(std::string(name), std::string(args_json), [answer](Reply r) { answer->set_value(std::move(r)); });
  return reply.get();
}

}  // namespace veldra
