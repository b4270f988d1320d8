// The file commands around files that other programs change, and long opens, saves and exports
// that are stopped or watched.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "cancelled_work.hpp"
#include "command_harness.hpp"
#include "driver.hpp"
#include "temp_dir.hpp"

namespace veldra {
namespace {

namespace fs = std::filesystem;

// One call through the driver: its answer line, parsed, after any event lines.
Json call(Driver& driver, std::string_view command, const Json& args = Json::object()) {
  driver.send(Json{{"id", 1}, {"cmd", command}, {"args", args}}.dump() + "\n");
  for (std::string line = driver.line(); !line.empty(); line = driver.line()) {
    Json reply = Json::parse(line);
    if (!reply.contains("event")) return reply;
  }
  return Json();
}

class ExternalChangeTest : public ::testing::Test, protected TempDir {
 protected:
  // Driver options under which message boxes answer `answers` in turn and log what they showed.
  std::vector<std::string> answering(const Json& answers) {
    write("dialogs.json", answers.dump());
    return {"--dialogs", path("dialogs.json"), "--dialog-log", path("dialogs.log")};
  }
  std::vector<Json> shown() {
    std::vector<Json> boxes;
    std::ifstream log(path("dialogs.log"));
    for (std::string line; std::getline(log, line);) boxes.push_back(Json::parse(line));
    return boxes;
  }
  static Json question() {
    return {{"kind", "message"},
            {"title", "File changed on disk"},
            {"text", "data.csv changed on disk since it was opened. Overwrite it?"},
            {"buttons", {"Overwrite", "Cancel"}}};
  }
};

TEST_F(ExternalChangeTest, FileStatusTellsWhetherTheOpenFileChangedOrWentAway) {
  write("data.csv", "a\n1\n");
  Driver bridge(answering(Json::array()));
  EXPECT_EQ(call(bridge, "file_status")["err"], "No file loaded");
  call(bridge, "new_file");
  EXPECT_EQ(call(bridge, "file_status")["ok"], Json({{"changed", false}, {"missing", false}}));
  call(bridge, "open_file_path", {{"path", path("data.csv")}});
  EXPECT_EQ(call(bridge, "file_status")["ok"], Json({{"changed", false}, {"missing", false}}));
  write("data.csv", "a\n1\n2\n");
  EXPECT_EQ(call(bridge, "file_status")["ok"], Json({{"changed", true}, {"missing", false}}));
  // Veldra's own save makes the file on disk the document's again.
  call(bridge, "save_csv", {{"path", path("data.csv")}});  // answered by the empty script: cancelled
  EXPECT_EQ(read("data.csv"), "a\n1\n2\n");
  fs::rename(path("data.csv"), path("moved.csv"));
  EXPECT_EQ(call(bridge, "file_status")["ok"], Json({{"changed", false}, {"missing", true}}));
}

TEST_F(ExternalChangeTest, SavingOverAChangedFileAsksFirst) {
  write("data.csv", "a\n1\n");
  Driver bridge(answering(Json::array({false, true})));
  call(bridge, "open_file_path", {{"path", path("data.csv")}});
  call(bridge, "update_cell", {{"row", 0}, {"col", 0}, {"value", "mine"}});
  write("data.csv", "a\ntheirs\n");

  EXPECT_EQ(call(bridge, "save_csv", {{"path", path("data.csv")}})["err"], "cancelled");
  EXPECT_EQ(read("data.csv"), "a\ntheirs\n");
  EXPECT_EQ(call(bridge, "save_csv", {{"path", path("data.csv")}})["ok"], Json({{"path", path("data.csv")}}));
  EXPECT_EQ(read("data.csv"), "a\nmine\n");
  EXPECT_EQ(shown(), (std::vector<Json>{question(), question()}));

  // After Veldra's own save there is nothing to ask; a save elsewhere never asks.
  EXPECT_EQ(call(bridge, "file_status")["ok"], Json({{"changed", false}, {"missing", false}}));
  call(bridge, "save_csv", {{"path", path("data.csv")}});
  write("other.csv", "x\n");
  call(bridge, "save_csv", {{"path", path("other.csv")}});
  EXPECT_EQ(read("other.csv"), "a\nmine\n");
  EXPECT_EQ(shown().size(), 2u);
}

TEST_F(ExternalChangeTest, SavingAFileThatWentAwayWritesItAgainWithoutAsking) {
  write("data.csv", "a\n1\n");
  Driver bridge(answering(Json::array()));
  call(bridge, "open_file_path", {{"path", path("data.csv")}});
  fs::remove(path("data.csv"));
  EXPECT_TRUE(call(bridge, "save_csv", {{"path", path("data.csv")}}).contains("ok"));
  EXPECT_EQ(read("data.csv"), "a\n1\n");
  EXPECT_TRUE(shown().empty());
}

class CancelTest : public ::testing::Test, protected TempDir {
 protected:
  void SetUp() override {
    std::string text = "n,text\n";
    for (int i = 0; i < 40000; ++i) text += std::to_string(i) + "," + std::string(90, 'x') + "\n";
    write("big.csv", text);
    write("small.csv", "a\n1\n");
    h_.ok("open_file_path", {{"path", path("small.csv")}});
    h_.ok("update_cell", {{"row", 0}, {"col", 0}, {"value", "edited"}});
  }
  Reply cancelled(std::string_view name, const Json& args = Json::object()) {
    CancelledWork stopped;
    return h_.call(name, args, stopped.work);
  }
  Json first_rows() { return h_.ok("fetch_rows", {{"start", 0}, {"count", 5}})["rows"]; }

  CommandHarness h_;
};

TEST_F(CancelTest, CancelledOpenKeepsThePreviousDocumentWithItsHistory) {
  const Reply opened = cancelled("open_file_path", {{"path", path("big.csv")}});
  ASSERT_FALSE(opened.ok);
  EXPECT_EQ(opened.text, "cancelled");
  EXPECT_EQ(first_rows(), Json::parse(R"([["edited"]])"));
  h_.ok("undo");
  EXPECT_EQ(first_rows(), Json::parse(R"([["1"]])"));
}

TEST_F(CancelTest, CancelledSaveAndExportLeaveTheTargetsAsTheyWereAndNothingElse) {
  h_.ok("open_file_path", {{"path", path("big.csv")}});
  h_.ok("update_cell", {{"row", 0}, {"col", 0}, {"value", "edited"}});
  h_.ok("set_filter", {{"column", 0}, {"op", "not_empty"}, {"value", ""}});
  write("export.csv", "old export\n");
  const std::string before = read("big.csv");
  const Reply saved = cancelled("save_csv", {{"path", path("big.csv")}});
  ASSERT_FALSE(saved.ok);
  EXPECT_EQ(saved.text, "cancelled");
  // The export's text is ready before its dialog; the cancel, asked for while the dialog is up,
  // reaches it as it writes.
  std::atomic<uint64_t> mark{0};
  Work work(0, &mark, nullptr);
  h_.dialogs.choices.push_back(DialogChoice{DialogChoice::Kind::Path, path("export.csv")});
  h_.dialogs.while_open = [&] { mark.store(1); };
  const Reply exported = h_.call("export_filtered", "{}", work);
  ASSERT_FALSE(exported.ok);
  EXPECT_EQ(exported.text, "cancelled");
  EXPECT_EQ(read("big.csv"), before);
  EXPECT_EQ(read("export.csv"), "old export\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"big.csv", "export.csv", "small.csv"}));
}

// The grid keeps fetching rows while an export writes: the export's progress report, sent while
// the file is being written, waits here until a fetch on another thread has been answered.
TEST_F(CancelTest, RowsCanBeFetchedWhileAnExportWrites) {
  h_.ok("open_file_path", {{"path", path("big.csv")}});
  h_.ok("set_filter", {{"column", 0}, {"op", "not_empty"}, {"value", ""}});
  std::atomic<uint64_t> never{0};
  std::future<bool> fetch;  // outlives the export: a fetch that waits on its lock ends after it
  bool fetched_while_writing = false;
  Work work(1, &never, [&](std::string_view task, uint64_t, uint64_t) {
    if (task != "export" || fetch.valid()) return;
    fetch = std::async(std::launch::async, [&] { return h_.call("fetch_rows", {{"start", 0}, {"count", 1}}).ok; });
    fetched_while_writing = fetch.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(Work::kQuietMs + 20));  // past the quiet start
  h_.dialogs.choices.push_back(DialogChoice{DialogChoice::Kind::Path, path("export.csv")});
  ASSERT_TRUE(h_.call("export_filtered", "{}", work).ok);
  ASSERT_TRUE(fetch.valid()) << "the export reported no progress while writing";
  EXPECT_TRUE(fetch.get());
  EXPECT_TRUE(fetched_while_writing);
  EXPECT_EQ(read("export.csv"), read("big.csv"));
}

}  // namespace
}  // namespace veldra
