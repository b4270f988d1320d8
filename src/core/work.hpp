#pragma once
// Long work: how far a running command has come, and the user's request to stop it. The bridge
// gives every call its own Work; a long command reports progress and checks `cancelled()` at
// points where stopping leaves the document exactly as it was, then answers kCancelled.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>

#include "core/result.hpp"

namespace veldra {

// The page treats this exact text as "nothing to show" (a closed dialog, stopped work).
inline constexpr std::string_view kCancelled = "cancelled";
inline Error cancelled_error() { return Error{std::string(kCancelled)}; }

class Work {
 public:
  using Clock = std::chrono::steady_clock;
  // Receives {task, done, total}; called from whichever thread reports, never under the lock
  // of this object, and at most ten times a second.
  using ProgressSink = std::function<void(std::string_view task, uint64_t done, uint64_t total)>;

  // Work nobody watches and nobody stops: tests, benchmarks and internal calls.
  Work() = default;
  // `number` orders the call among all calls; every call numbered below `*cancel_mark` is
  // cancelled, so one cancel request reaches the running call and the ones queued behind it.
  Work(uint64_t number, const std::atomic<uint64_t>* cancel_mark, ProgressSink sink)
      : number_(number), cancel_mark_(cancel_mark), sink_(std::move(sink)) {}

  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;

  // Cheap enough for inner loops that check it every few thousand rows; safe from any thread.
  bool cancelled() const noexcept {
    return cancel_mark_ != nullptr && number_ < cancel_mark_->load(std::memory_order_relaxed);
  }

  // Reports `done` of `total` units (bytes, rows) of `task` ("open", "save", "export", "sort",
  // "replace", "search", "copy", "cut", "paste"). Work that ends within 300 ms reports nothing;
  // after that at most one report per 100 ms goes out. Safe from several threads at once.
  void progress(std::string_view task, uint64_t done, uint64_t total) noexcept {
    if (!sink_) return;
    const int64_t pause_ms = pace_ms().load(std::memory_order_relaxed);
    report(task, done, total, pause_ms > 0 ? 0 : kQuietMs);
    if (pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }

  static constexpr int64_t kQuietMs = 300;
  static constexpr int64_t kIntervalMs = 100;

  // For developer tools only (the headless driver's --pace), never the product: makes watched
  // work long on purpose, so that tests can see it run and stop it on a machine of any speed.
  // Progress then shows from the first checkpoint, and every checkpoint pauses this long.
  static void pace_checkpoints(std::chrono::milliseconds pause) noexcept {
    pace_ms().store(pause.count(), std::memory_order_relaxed);
  }

 private:
  static std::atomic<int64_t>& pace_ms() noexcept {
    static std::atomic<int64_t> pause_ms{0};
    return pause_ms;
  }

  void report(std::string_view task, uint64_t done, uint64_t total, int64_t quiet_ms) noexcept {
    const int64_t now = elapsed_ms();
    if (now < quiet_ms) return;
    int64_t last = last_report_ms_.load(std::memory_order_relaxed);
    if (last >= 0 && now - last < kIntervalMs) return;
    if (!last_report_ms_.compare_exchange_strong(last, now, std::memory_order_relaxed)) return;
    try {
      sink_(task, done, total);
    } catch (...) {
      // A report that cannot be delivered must not stop the work.
    }
  }

  int64_t elapsed_ms() const noexcept {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
  }

  uint64_t number_ = 0;
  const std::atomic<uint64_t>* cancel_mark_ = nullptr;
  ProgressSink sink_;
  Clock::time_point started_ = Clock::now();
  std::atomic<int64_t> last_report_ms_{-1};
};

// The Work of calls that nobody can stop or watch.
inline Work& unwatched_work() {
  static Work work;
  return work;
}

}  // namespace veldra
