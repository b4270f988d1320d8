// The bridge's edges: progress events and cancelling of long calls, the boundary that turns any
// failure inside a command into an error answer, and the threads it starts.
#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "command_harness.hpp"
#include "core/bridge.hpp"
#include "core/parallel.hpp"

namespace veldra {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Works for `ms` milliseconds, reporting progress and stopping when cancelled, as a long command
// does. Answers how long it worked.
Result<Answer> spin(CommandContext& context, const Args& args) {
  const auto start = Clock::now();
  const auto length = milliseconds(args.index("ms"));
  for (auto worked = milliseconds(0); worked < length;
       worked = std::chrono::duration_cast<milliseconds>(Clock::now() - start)) {
    if (context.work.cancelled()) return cancelled_error();
    context.work.progress("sort", worked.count(), length.count());
    std::this_thread::sleep_for(milliseconds(1));
  }
  return Json(args.index("ms"));
}

Result<Answer> throw_exception(CommandContext&, const Args&) { throw std::runtime_error("boom"); }
Result<Answer> throw_other(CommandContext&, const Args&) { throw 7; }
Result<Answer> read_undeclared(CommandContext&, const Args& args) { return Json(args.text("nothing")); }
// Out of memory on a helper thread of a pass over the rows.
Result<Answer> fail_on_helper(CommandContext&, const Args&) {
  for_row_parts(size_t{1} << 22, [](size_t part, size_t, size_t) {
    if (part == row_part_count(size_t{1} << 22) - 1) throw std::bad_alloc();
  });
  return Json(nullptr);
}

// The real commands and a few that reach the bridge's edges.
const std::vector<CommandSpec>& test_commands() {
  static const std::vector<CommandSpec> table = [] {
    std::vector<CommandSpec> commands = command_table();
    commands.push_back({"spin", RunsOn::CommandThread, {{"ms", ArgKind::Index}}, spin});
    commands.push_back({"spin_task", RunsOn::Task, {{"ms", ArgKind::Index}}, spin});
    commands.push_back({"throw_exception", RunsOn::CommandThread, {}, throw_exception});
    commands.push_back({"throw_other", RunsOn::CommandThread, {}, throw_other});
    commands.push_back({"read_undeclared", RunsOn::CommandThread, {}, read_undeclared});
    commands.push_back({"fail_on_helper", RunsOn::CommandThread, {}, fail_on_helper});
    return commands;
  }();
  return table;
}

struct Event {
  std::string name;
  Json payload;
  Clock::time_point at;
};

class BridgeWork : public ::testing::Test {
 protected:
  std::future<Reply> submit(std::string name, const Json& args) {
    auto answer = std::make_shared<std::promise<Reply>>();
    bridge_.submit(std::move(name), args.dump(), [answer](Reply reply) { answer->set_value(std::move(reply)); });
    return answer->get_future();
  }
  void wait_for_events(size_t count) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return events_.size() >= count; }));
  }
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  FakeDialogs dialogs_;
  HeldClipboard clipboard_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Event> events_;
  Bridge bridge_{dialogs_, clipboard_,
                 [this](std::string name, std::string payload) {
                   std::lock_guard lock(mutex_);
                   events_.push_back({std::move(name), Json::parse(payload), Clock::now()});
                   arrived_.notify_all();
                 },
                 test_commands()};
};

TEST_F(BridgeWork, ReportsProgressOnlyOfWorkThatRanPast300MsAtMostTenTimesASecond) {
  const auto start = Clock::now();
  EXPECT_TRUE(bridge_.call("spin", R"({"ms":50})").ok);
  EXPECT_TRUE(events().empty());

  EXPECT_EQ(bridge_.call("spin", R"({"ms":750})").text, "750");
  const std::vector<Event> reports = events();
  ASSERT_FALSE(reports.empty());
  EXPECT_LE(reports.size(), 5u);  // 300 to 750 ms, one per 100 ms
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].name, "progress");
    EXPECT_EQ(reports[i].payload["task"], "sort");
    EXPECT_EQ(reports[i].payload["total"], 750);
    EXPECT_GE(reports[i].payload["done"].get<int>(), 300);
    EXPECT_GE(reports[i].at - start, milliseconds(300));
    if (i > 0) {
      EXPECT_GT(reports[i].payload["done"], reports[i - 1].payload["done"]);
    }
  }
}

TEST_F(BridgeWork, CancelStopsTheRunningCallAndThoseBeforeItAtOnceAndLaterCallsRun) {
  ASSERT_TRUE(bridge_.call("new_file", "{}").ok);
  std::future<Reply> running = submit("spin", {{"ms", 20000}});
  std::future<Reply> queued = submit("spin", {{"ms", 20000}});
  std::future<Reply> edit = submit("update_cell", {{"row", 0}, {"col", 0}, {"value", "kept"}});
  std::future<Reply> dialog_task = submit("spin_task", {{"ms", 20000}});
  wait_for_events(2);  // both the running call and the task are under way

  const auto cancelled_at = Clock::now();
  const Reply cancel = bridge_.call("cancel_work", "");
  EXPECT_TRUE(cancel.ok);
  EXPECT_EQ(cancel.text, "null");
  EXPECT_EQ(running.get().text, "cancelled");
  EXPECT_LT(Clock::now() - cancelled_at, milliseconds(200));
  EXPECT_EQ(dialog_task.get().text, "cancelled");
  EXPECT_EQ(queued.get().text, "cancelled");
  // A short command queued before the cancel does not look at it: the edit is not lost.
  EXPECT_TRUE(edit.get().ok);

  EXPECT_EQ(bridge_.call("spin", R"({"ms":20})").text, "20");
  const Reply rows = bridge_.call("fetch_rows", R"({"start":0,"count":1})");
  EXPECT_EQ(Json::parse(rows.text)["rows"][0][0], "kept");
}

TEST_F(BridgeWork, AnyFailureInsideACommandAnswersAnErrorAndTheNextCallWorks) {
  ASSERT_TRUE(bridge_.call("new_file", "{}").ok);
  const std::pair<const char*, const char*> cases[] = {
      {"throw_exception", "Internal error: boom"},
      {"throw_other", "Internal error"},
      {"read_undeclared", "Internal error: undeclared argument 'nothing'"},
      {"fail_on_helper", "Internal error: std::bad_alloc"},
  };
  for (const auto& [command, error] : cases) {
    SCOPED_TRACE(command);
    const Reply reply = bridge_.call(command, "{}");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, error);
    EXPECT_TRUE(bridge_.call("fetch_rows", R"({"start":0,"count":1})").ok);
  }
}

TEST(ForRowParts, CarriesAHelperThreadsExceptionToTheCallerAfterEveryPartEnded) {
  const size_t rows = size_t{1} << 22;
  const size_t parts = row_part_count(rows);
  for (size_t failing = 0; failing < parts; ++failing) {
    SCOPED_TRACE(failing);
    std::vector<int> finished(parts, 0);
    EXPECT_THROW(for_row_parts(rows,
                               [&](size_t part, size_t, size_t) {
                                 if (part == failing) throw std::runtime_error("part failed");
                                 std::this_thread::sleep_for(milliseconds(20));
                                 finished[part] = 1;
                               }),
                 std::runtime_error);
    for (size_t part = 0; part < parts; ++part) EXPECT_EQ(finished[part], part == failing ? 0 : 1) << part;
  }
  EXPECT_THROW(collect_rows<int>(rows, [](size_t begin, size_t, std::vector<int>&) {
                 if (begin > 0) throw std::bad_alloc();
               }),
               std::bad_alloc);
}

// The process's mapped memory, in kB: each thread that ended but was never joined keeps its stack.
size_t mapped_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7));
  }
  return 0;
}

TEST(BridgeThreads, DialogTaskThreadsAreGoneWhenTheirCallIsAnswered) {
  // Each new thread may get a malloc arena of its own, 64 MB of address space that outlives it
  // by design; one arena keeps the measure about stacks.
  mallopt(M_ARENA_MAX, 1);
  FakeDialogs dialogs;
  HeldClipboard clipboard;
  Bridge bridge(dialogs, clipboard);
  ASSERT_TRUE(bridge.call("confirm_discard", "").ok);
  const size_t before = mapped_kb();
  constexpr int kCalls = 40;
  for (int i = 0; i < kCalls; ++i) ASSERT_TRUE(bridge.call("confirm_discard", "").ok);
  // Kept threads would hold 40 stacks of 8 MB; ended ones leave at most the C library's small
  // cache of reusable stacks. A detached thread ends a moment after its answer, so allow that
  // moment; and memory may also shrink below `before`, hence the signed difference.
  constexpr long kAllowedKb = 96 * 1024;
  long grown = 0;
  for (int tries = 0; tries < 300; ++tries) {
    grown = static_cast<long>(mapped_kb()) - static_cast<long>(before);
    if (grown < kAllowedKb) break;
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_LT(grown, kAllowedKb);
}

}  // namespace
}  // namespace veldra
