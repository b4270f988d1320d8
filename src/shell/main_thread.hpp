#pragma once
// Handing work from the core's threads to the GTK main thread, which owns every GTK and WebKit
// object.
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace veldra::shell {

// Queues `work` to run once on the main loop. It always queues, never runs on the caller's
// thread, so it is safe from any thread and even while the main loop is not running.
void run_on_main(std::function<void()> work);

// Core threads that wait for an answer from the main loop (a dialog's choice, the clipboard's
// text). Once the main loop has ended, close() answers every waiting thread and every later wait
// at once, so the core's threads can finish.
class MainThreadWaits {
 public:
  template <typename T>
  using Answer = std::function<void(T)>;

  // Runs start(answer) on the main loop and waits until it or anything it started calls answer;
  // `when_closed` is the answer after close().
  template <typename T>
  T wait(std::function<void(Answer<T>)> start, T when_closed) {
    auto promise = std::make_shared<std::promise<T>>();
    auto answered = std::make_shared<std::atomic_flag>();
    // The real answer and close() may race; the first one wins.
    Answer<T> answer = [promise, answered](T value) {
      if (!answered->test_and_set()) promise->set_value(std::move(value));
    };
    std::uint64_t id = 0;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return when_closed;
      id = next_id_++;
      cancels_.emplace(id, [answer, when_closed] { answer(when_closed); });
    }
    run_on_main([start = std::move(start), answer] { start(answer); });
    T result = promise->get_future().get();
    std::lock_guard lock(mutex_);
    cancels_.erase(id);
    return result;
  }

  // Main thread, once the main loop has ended.
  void close();

 private:
  std::mutex mutex_;
  bool closed_ = false;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, std::function<void()>> cancels_;
};

}  // namespace veldra::shell
