// The command bridge: argument checking, and the file commands and row windows through real JSON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <limits>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/arguments.hpp"
#include "core/bridge.hpp"
#include "command_harness.hpp"
#include "temp_dir.hpp"

namespace veldra {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary directory, scripted dialogs and a bridge built on the fakes. Members
// are destroyed in reverse order, so bridge_ has to stay declared last to go before the dialogs
// and the clipboard it was given.
class BridgeTest : public ::testing::Test, protected TempDir {
 protected:
  // The result as JSON, failing the test on an error reply.
  Json ok(std::string_view name, const Json& args = Json::object()) {
    Reply reply = bridge_.call(name, args.dump());
    EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
    // An error's text is a message and not JSON, so it is not parsed; the caller gets null, and
    // the failure is already recorded.
    return reply.ok ? Json::parse(reply.text) : Json();
  }
  std::string err(std::string_view name, const Json& args = Json::object()) {
    Reply reply = bridge_.call(name, args.dump());
    EXPECT_FALSE(reply.ok) << name << " answered " << reply.text;
    return reply.text;
  }

  FakeDialogs dialogs_;
  HeldClipboard clipboard_;
  Bridge bridge_{dialogs_, clipboard_};
};

TEST_F(BridgeTest, RefusesBadArgumentsBeforeTheCommandRuns) {
  struct Case {
    const char* name;
    std::string command;
    std::string args;
    std::string error;
  };
  // The index that is too large is 2 to the power 64, one more than an unsigned 64-bit number can
  // hold. The errors are compared whole, so each must name both the argument and the command.
  const Case cases[] = {
      {"negative index", "fetch_rows", R"({"start":-1,"count":10})",
       "Invalid argument 'start' for command 'fetch_rows': expected a non-negative integer"},
      {"fraction", "fetch_rows", R"({"start":0,"count":1.5})",
       "Invalid argument 'count' for command 'fetch_rows': expected a non-negative integer"},
      {"text for an index", "fetch_rows", R"({"start":"0","count":1})",
       "Invalid argument 'start' for command 'fetch_rows': expected a non-negative integer"},
      {"boolean for an index", "fetch_rows", R"({"start":true,"count":1})",
       "Invalid argument 'start' for command 'fetch_rows': expected a non-negative integer"},
      {"too large for 64 bits", "fetch_rows", R"({"start":18446744073709551616,"count":1})",
       "Invalid argument 'start' for command 'fetch_rows': expected a non-negative integer"},
      {"missing", "fetch_rows", R"({"start":0})", "Missing argument 'count' for command 'fetch_rows'"},
      {"number for a text", "open_file_path", R"({"path":5})",
       "Invalid argument 'path' for command 'open_file_path': expected a text"},
      {"not an object", "fetch_rows", "[1,2]", "Invalid arguments for command 'fetch_rows': expected an object"},
      {"not JSON", "fetch_rows", "{start", "Invalid arguments for command 'fetch_rows': invalid JSON"},
      {"unknown command", "drop_table", "{}", "Unknown command: drop_table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = bridge_.call(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, c.error);
  }
  // Nothing ran: there is still no document.
  EXPECT_EQ(err("fetch_rows", {{"start", 0}, {"count", 1}}), "No file loaded");
}

TEST_F(BridgeTest, DocumentCommandsAnswerNoFileLoadedBeforeAnyOpen) {
  EXPECT_EQ(err("fetch_rows", {{"start", 0}, {"count", 10}}), "No file loaded");
  EXPECT_EQ(err("save_csv", {{"path", path("x.csv")}}), "No file loaded");
  EXPECT_FALSE(fs::exists(path("x.csv")));
}

TEST_F(BridgeTest, NewFileAnswersTheDefaultDocumentAndSavesAsThreeLines) {
  // The null is sent as the JSON text "null", which new_file has to accept although it is not an
  // object.
  const Json opened = ok("new_file", nullptr);
  // Comparing the dumped text checks the order of the fields as well as their values.
  EXPECT_EQ(opened.dump(),
            R"({"path":"","file_name":"","headers":["Column A","Column B","Column C"],"total_rows":2,)"
            R"("initial_rows":[["","",""],["","",""]]})");
  dialogs_.choices.push_back(DialogChoice{DialogChoice::Kind::Path, path("new")});
  EXPECT_EQ(ok("save_csv_dialog", {{"defaultName", "untitled.csv"}}).dump(),
            Json({{"path", path("new.csv")}}).dump());
  // A row of three empty cells is written as two commas, so the header and two rows make three
  // lines.
  EXPECT_EQ(read("new.csv"), "Column A,Column B,Column C\n,\n,\n");
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"save:CSV files[csv;]:untitled.csv"});
}

TEST_F(BridgeTest, OpenFilePathAnswersTheFirstRowsAndKeepsTheRelativePath) {
  std::string text = "n,sq\n";
  for (int i = 0; i < 120; ++i) text += std::to_string(i) + "," + std::to_string(i * i) + "\n";
  write("squares.csv", text);
  const fs::path previous = fs::current_path();
  // The relative path only resolves from inside the temporary directory. The old directory is
  // restored before the checks, because a failing ASSERT leaves the test at once and later tests
  // would run in the wrong place.
  fs::current_path(dir());
  const Json opened = ok("open_file_path", {{"path", "squares.csv"}});
  fs::current_path(previous);

  EXPECT_EQ(opened["path"], "squares.csv");
  EXPECT_EQ(opened["file_name"], "squares.csv");
  EXPECT_EQ(opened["headers"], Json({"n", "sq"}));
  EXPECT_EQ(opened["total_rows"], 120);
  // Of the 120 rows only the first 50 come with the answer. The last of them is row 49, with the
  // square 2401; the ASSERT keeps the next line from indexing past a shorter list.
  ASSERT_EQ(opened["initial_rows"].size(), 50u);
  EXPECT_EQ(opened["initial_rows"][49], Json({"49", "2401"}));
  std::vector<std::string> keys;
  for (const auto& item : opened.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "file_name", "headers", "total_rows", "initial_rows"}));
}

TEST_F(BridgeTest, FailedOpenLeavesTheOpenDocumentUsable) {
  write("a.csv", "x\n1\n");
  ok("open_file_path", {{"path", path("a.csv")}});
  EXPECT_EQ(err("open_file_path", {{"path", path("missing.csv")}}), "IO error: No such file or directory");
  // FF FE marks UTF-16LE and the single byte after it is half a code unit, so decoding fails. The
  // literal is split because "\xFEa" would be read as one hex escape.
  write("bad.csv", std::string("\xFF\xFE" "a", 3));
  EXPECT_EQ(err("open_file_path", {{"path", path("bad.csv")}}), "Encoding error: Could not decode as UTF-16LE");
  EXPECT_EQ(ok("fetch_rows", {{"start", 0}, {"count", 5}})["rows"], Json::parse(R"([["1"]])"));
}

TEST_F(BridgeTest, FetchRowsClampsTheWindowToTheRows) {
  std::string text = "n\n";
  for (int i = 0; i < 30; ++i) text += std::to_string(i) + "\n";
  write("thirty.csv", text);
  ok("open_file_path", {{"path", path("thirty.csv")}});
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  struct Case {
    uint64_t start, count, answered_start, first, size;
  };
  // A case holds the start and count asked for, then the start answered, the first row and the
  // number of rows. Start 28 with the largest count must give rows 28 and 29, though start + count
  // would wrap round to 27; a start past the end is answered as 30, the row count.
  const Case cases[] = {{0, 100, 0, 0, 30}, {120, 100, 30, 0, 0}, {5, 0, 5, 0, 0},
                        {28, kMax, 28, 28, 2}, {kMax, kMax, 30, 0, 0}, {10, 3, 10, 10, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
    const Json chunk = ok("fetch_rows", {{"start", c.start}, {"count", c.count}});
    EXPECT_EQ(chunk["start"], c.answered_start);
    ASSERT_EQ(chunk["rows"].size(), c.size);
    ASSERT_EQ(chunk["indices"].size(), c.size);
    for (uint64_t i = 0; i < c.size; ++i) {
      EXPECT_EQ(chunk["indices"][i], c.first + i);
      EXPECT_EQ(chunk["rows"][i][0], std::to_string(c.first + i));
    }
  }
}

TEST_F(BridgeTest, OpenDialogOffersCsvFilesAndTurnsTheChoiceIntoAPath) {
  write("picked.csv", "a\n1\n");
  using Kind = DialogChoice::Kind;
  // Each call takes the next choice: a dismissed dialog, a path whose last byte is not valid
  // UTF-8, a web address, and a file URL that does name a local path.
  dialogs_.choices = {std::nullopt, DialogChoice{Kind::Path, "/tmp/\xFF"}, DialogChoice{Kind::Url, "https://x/y.csv"},
                      DialogChoice{Kind::Url, "file://" + path("picked.csv")}};
  EXPECT_EQ(err("open_csv_dialog"), "cancelled");
  EXPECT_EQ(err("open_csv_dialog"), "Invalid path");
  EXPECT_EQ(err("open_csv_dialog"), "Cannot convert URL to path");
  EXPECT_EQ(ok("open_csv_dialog")["path"], path("picked.csv"));
  EXPECT_EQ(dialogs_.shown.front(), "open:CSV files[csv;tsv;txt;]All files[*;]");
}

TEST_F(BridgeTest, SaveDialogAppendsCsvOnlyWhenMissing) {
  ok("new_file");
  // The ending is compared without regard to case, so report.CSV keeps its name, while another
  // ending is kept and added to: report.tsv becomes report.tsv.csv.
  const std::pair<std::string, std::string> cases[] = {
      {"report.CSV", "report.CSV"}, {"report.tsv", "report.tsv.csv"}, {"report", "report.csv"}};
  for (const auto& [chosen, saved] : cases) {
    SCOPED_TRACE(chosen);
    dialogs_.choices.push_back(DialogChoice{DialogChoice::Kind::Path, path(chosen)});
    EXPECT_EQ(ok("save_csv_dialog", {{"defaultName", "x.csv"}})["path"], path(saved));
    EXPECT_TRUE(fs::exists(path(saved)));
  }
}

TEST_F(BridgeTest, SaveDialogWithoutADocumentStillAsks) {
  dialogs_.choices.push_back(DialogChoice{DialogChoice::Kind::Path, path("x.csv")});
  EXPECT_EQ(err("save_csv_dialog", {{"defaultName", "x.csv"}}), "No file loaded");
  // The one dialog shown proves that the user is asked first and the lack of a document is only
  // reported after the choice.
  EXPECT_EQ(dialogs_.shown.size(), 1u);
}

TEST_F(BridgeTest, ConfirmDiscardAsksWithTheDiscardQuestion) {
  dialogs_.answers = {true, false};
  EXPECT_EQ(ok("confirm_discard"), Json(true));
  EXPECT_EQ(ok("confirm_discard"), Json(false));
  EXPECT_EQ(ok("confirm_discard"), Json(false));  // closed without a choice
  EXPECT_EQ(dialogs_.shown.front(), "message:Unsaved changes|You have unsaved changes. Discard them?|Discard|Cancel");
}

TEST(BridgeThreads, CommandsAreAnsweredWhileADialogIsOpen) {
  // The open dialog stays up until the test lets it close.
  std::mutex mutex;
  std::condition_variable changed;
  bool opened = false;
  bool released = false;
  FakeDialogs dialogs;
  // Runs while the fake dialog is up. The wait gives up the mutex, which lets the test's thread
  // see `opened` and later set `released`.
  dialogs.while_open = [&] {
    std::unique_lock lock(mutex);
    opened = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  };
  HeldClipboard clipboard;
  Bridge bridge(dialogs, clipboard);
  std::promise<Reply> dialog_reply;
  // Submitted instead of called: call waits for the reply, and this dialog closes only when this
  // same thread releases it.
  bridge.submit("open_csv_dialog", "{}", [&](Reply r) { dialog_reply.set_value(std::move(r)); });
  {
    std::unique_lock lock(mutex);
    // Without this wait the calls below could finish before the dialog opened and would prove
    // nothing.
    changed.wait(lock, [&] { return opened; });
  }
  // If these calls had to queue behind the dialog they would not return, `released` would stay
  // false and the test would hang here.
  EXPECT_TRUE(bridge.call("new_file", "").ok);
  EXPECT_TRUE(bridge.call("fetch_rows", R"({"start":0,"count":1})").ok);
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  // The fake was given no choice, so once released the dialog counts as dismissed.
  EXPECT_EQ(dialog_reply.get_future().get().text, "cancelled");
}

TEST(ParseJson, TurnsLoneSurrogateEscapesIntoReplacementCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"v":"a\ud800b"})", "a\xEF\xBF\xBD" "b"},
      {R"({"v":"\udc00"})", "\xEF\xBF\xBD"},
      {R"({"v":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {R"({"v":"\\ud800"})", "\\ud800"},
      {R"({"v":"\u0000x"})", std::string("\0x", 2)},
      {R"({"v":"\ud800\ud800\udc00"})", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
  };
  for (const auto& [json, value] : cases) {
    SCOPED_TRACE(json);
    Result<Json> parsed = parse_json(json);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ((*parsed)["v"].get<std::string>(), value);
  }
}
}  // namespace
}  // namespace veldra
