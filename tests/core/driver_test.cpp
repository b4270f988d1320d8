// The headless driver, run as the browser tests and scripts run it: request lines in, answer and
// event lines out, whatever bytes arrive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/commands.hpp"
#include "driver.hpp"
#include "temp_dir.hpp"

namespace veldra {
namespace {

std::string nested(size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + inner.size());
  for (size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(Driver, AnswersEveryHostileLineWithAnErrorKeepingTheIdAndGoesOn) {
  struct Case {
    const char* name;
    std::string line;
    std::string answer;
  };
  const std::string too_deep = "invalid JSON: nested deeper than 100 levels";
  const Case cases[] = {
      {"arrays nested deep in an argument",
       R"({"id":1,"cmd":"fetch_rows","args":{"start":)" + nested(100000, "[", "", "]") + R"(,"count":1}})",
       R"({"id":1,"err":"Invalid arguments for command 'fetch_rows': )" + too_deep + R"("})"},
      {"objects nested deep in the arguments",
       R"({"id":2,"cmd":"new_file","args":)" + nested(1000000, R"({"a":)", "1", "}") + "}",
       R"({"id":2,"err":"Invalid arguments for command 'new_file': )" + too_deep + R"("})"},
      {"objects nested deep beside the command", R"({"id":3,"cmd":"new_file","x":)" + nested(1000, "[", "", "]") + "}",
       R"({"id":3,"err":")" + too_deep + R"("})"},
      {"text after a NUL", std::string(R"({"id":4,"cmd":"new_file","args":{}})") + '\0' + "xyz{[",
       R"({"id":4,"err":"invalid JSON: text after the request"})"},
      {"a NUL inside the arguments", std::string(R"({"id":5,"cmd":"new_file","args":{"a":1)") + '\0' + "}}",
       R"({"id":5,"err":"Invalid arguments for command 'new_file': invalid JSON: NUL byte"})"},
      {"a number out of range", R"({"id":6,"cmd":"fetch_rows","args":{"start":1e400,"count":1}})",
       R"({"id":6,"err":"Invalid arguments for command 'fetch_rows': invalid JSON"})"},
      {"the id after a number out of range", R"({"cmd":"fetch_rows","args":{"start":1e400,"count":1},"id":"last"})",
       R"({"id":"last","err":"Invalid arguments for command 'fetch_rows': invalid JSON"})"},
      {"a trailing comma", R"({"id":8,"cmd":"new_file",})", R"({"id":8,"err":"invalid JSON"})"},
      {"no command", R"({"id":9})", R"({"id":9,"err":"expected a JSON object with a \"cmd\" text"})"},
      {"arrays nested deep instead of a request", nested(100000, "[", "", "]"),
       R"({"id":null,"err":"expected a JSON object with a \"cmd\" text"})"},
      {"an unreadable id", R"({"id":tru,"cmd":"new_file"})", R"({"id":null,"err":"invalid JSON"})"},
  };
  Driver driver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.send(c.line + "\n");
    EXPECT_EQ(driver.line(), c.answer);
    driver.send(R"({"id":"next","cmd":"add_row"})" "\n");
    EXPECT_EQ(driver.line(), R"({"id":"next","err":"No file loaded"})");
  }
  EXPECT_EQ(driver.finish(), 0);
}

TEST(Driver, OpensOneHugeQuotedFieldInAboutTwiceItsSize) {
  // One 64 MB quoted field full of doubled quotes and line breaks: the answer carries the whole
  // cell, and nothing on its way out may hold further copies of it.
  std::string field;
  field.reserve(64 << 20);
  while (field.size() < (64u << 20)) field += "a \"\"quoted\"\" piece\r\nof text, ";
  TempDir dir;
  dir.write("big.csv", "h\n\"" + field + "\"\n");
  const std::string file = dir.path("big.csv");
  Driver driver({}, Quarantine::Off);
  driver.send(R"({"id":1,"cmd":"open_file_path","args":{"path":")" + file + "\"}}\n");
  std::string answer;
  do answer = driver.line();
  while (answer.rfind(R"({"event")", 0) == 0);
  EXPECT_EQ(answer.substr(0, 12), R"({"id":1,"ok")");
  const long peak_kb = driver.peak_kb();
  EXPECT_EQ(driver.finish(), 0);
  const double file_size = static_cast<double>(field.size());
  EXPECT_GT(peak_kb, 0);
  EXPECT_LT(static_cast<double>(peak_kb) * 1024, 2.5 * file_size + 48e6)
      << "peak " << peak_kb / 1024 << " MB for a " << field.size() / (1 << 20) << " MB field";
}

TEST(Driver, CutsAWholeTableWithAHistoryEntryNearTheSizeOfItsTexts) {
  // 300,000 rows of eight short cells (24 MB): a cut of all of them is 2.4 million changed cells,
  // each remembered with its old text for the undo.
  std::string table = "a,b,c,d,e,f,g,h\n";
  for (int row = 0; row < 300'000; ++row) {
    const std::string n = std::to_string(row);
    table += n + ",kilo " + n + ",Lima,-" + n + ".25,2026-08-25,false,\"note, " + n + "\",C" + n + "\n";
  }
  TempDir dir;
  dir.write("table.csv", table);
  Driver driver({"--clipboard", dir.path("clipboard.txt")}, Quarantine::Off);
  const auto answer = [&driver] {
    std::string line;
    do line = driver.line();
    while (line.rfind(R"({"event")", 0) == 0);
    return line;
  };
  driver.send(R"({"id":1,"cmd":"open_file_path","args":{"path":")" + dir.path("table.csv") + "\"}}\n");
  EXPECT_EQ(answer().substr(0, 12), R"({"id":1,"ok")");
  driver.send(R"({"id":2,"cmd":"cut_to_clipboard","args":{"startRow":0,"endRow":299999,"startCol":0,"endCol":7}})" "\n");
  EXPECT_TRUE(answer().starts_with(R"({"id":2,"ok":{"cut":true,)"));
  const long peak_kb = driver.peak_kb();
  driver.send(R"({"id":3,"cmd":"undo"})" "\n");
  EXPECT_EQ(answer().substr(0, 12), R"({"id":3,"ok")");
  driver.send(R"({"id":4,"cmd":"fetch_rows","args":{"start":299999,"count":1}})" "\n");
  EXPECT_EQ(answer(), R"({"id":4,"ok":{"start":299999,"rows":[["299999","kilo 299999","Lima","-299999.25","2026-08-25","false","note, 299999","C299999"]],"indices":[299999]}})");
  EXPECT_EQ(driver.finish(), 0);
  // The table, the clipboard's copy of the text, and per cell its old text and a few numbers:
  // a record of two strings per cell costs about twice that (380 MB here).
  const double file_size = static_cast<double>(table.size());
  EXPECT_GT(peak_kb, 0);
  EXPECT_LT(static_cast<double>(peak_kb) * 1024, 10 * file_size + 48e6)
      << "peak " << peak_kb / 1024 << " MB for a " << table.size() / (1 << 20) << " MB table";
}

TEST(Driver, PassesArgumentsOnAsTheyWereAndAnswersCancelWorkAtOnce) {
  Driver driver;
  driver.send(R"( { "cmd" : "new_file" , "id" : [1, {"k": "}"}] } )" "\n");
  EXPECT_EQ(driver.line().substr(0, 34), R"({"id":[1,{"k":"}"}],"ok":{"path":")");
  driver.send(R"({"id":2,"cmd":"update_cell","args":{"row":0,"col":0,"value":"a \"quoted\" \\ text"}})" "\n"
              R"({"id":3,"cmd":"fetch_rows","args":{"start":0,"count":1}})" "\n");
  EXPECT_EQ(driver.line(), R"({"id":2,"ok":null})");
  EXPECT_EQ(driver.line(), R"({"id":3,"ok":{"start":0,"rows":[["a \"quoted\" \\ text","",""]],"indices":[0]}})");
  driver.send(R"({"id":4,"cmd":"cancel_work"})" "\n");
  EXPECT_EQ(driver.line(), R"({"id":4,"ok":null})");
  EXPECT_EQ(driver.finish(), 0);
}

// Long commands run paced: each shows progress at its first checkpoint and pauses this long at
// every one, so the work is long by construction and the test has time to stop it.
constexpr const char* kPaceMs = "500";

// A paced driver whose clipboard and scripted dialogs are files in `dir`.
class PacedSession {
 public:
  explicit PacedSession(const TempDir& dir)
      : driver_({"--pace", kPaceMs, "--clipboard", dir.path("clipboard.txt"), "--dialogs", dir.path("dialogs.json")}) {}

  // Sends a call and answers its id.
  int send(const std::string& cmd, const Json& args = Json::object()) {
    const int id = next_id_++;
    driver_.send(Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump() + "\n");
    return id;
  }
  Json next() {
    const std::string line = driver_.line();
    Json message = Json::parse(line, nullptr, false);
    EXPECT_FALSE(message.is_discarded()) << "not JSON: " << line;
    return message;
  }
  // The next answer, with the progress events that came before it.
  Json answer(std::vector<Json>* events = nullptr) {
    while (true) {
      Json message = next();
      if (!message.contains("event")) return message;
      if (events) events->push_back(message);
    }
  }
  Json ok(const std::string& cmd, const Json& args = Json::object()) {
    const int id = send(cmd, args);
    Json reply = answer();
    EXPECT_EQ(reply["id"], id);
    EXPECT_TRUE(reply.contains("ok")) << cmd << ": " << reply.dump();
    return reply["ok"];
  }
  int finish() { return driver_.finish(); }

 private:
  Driver driver_;
  int next_id_ = 1;
};

std::string numbered_csv(int rows) {
  std::string csv = "id,name\n";
  for (int r = 0; r < rows; ++r) csv += std::to_string(r) + ",item " + std::to_string(r) + "\n";
  return csv;
}

std::string clipboard_block(int rows) {
  std::string text;
  for (int r = 0; r < rows; ++r) text += "p" + std::to_string(r) + "\tq" + std::to_string(r) + "\r\n";
  return text;
}

TEST(DriverLongWork, ReportsProgressAndACancelLeavesDocumentTargetAndFolderAsTheyWere) {
  // Big enough that saving and exporting write several chunks and pasting reads in several steps.
  const int rows = 150'000;
  const std::string other_csv = numbered_csv(10);
  const std::string block = clipboard_block(5'000);
  struct Case {
    const char* cmd;
    Json args;
    const char* task;
    uint64_t total;  // of the first progress report
  };
  const Case cases[] = {
      {"open_file_path", {{"path", "other.csv"}}, "open", other_csv.size()},
      {"save_csv", {{"path", "target.csv"}}, "save", static_cast<uint64_t>(rows)},
      {"export_filtered", Json::object(), "export", static_cast<uint64_t>(rows - 1)},  // the rows that pass
      {"paste_from_clipboard", {{"selStartRow", 0}, {"selEndRow", 0}, {"selStartCol", 0}, {"selEndCol", 0}}, "paste",
       2 * block.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    TempDir dir;
    dir.write("data.csv", numbered_csv(rows));
    dir.write("other.csv", other_csv);
    dir.write("target.csv", "precious\n");
    dir.write("clipboard.txt", block);
    dir.write("dialogs.json", Json::array({dir.path("target.csv")}).dump());
    const std::vector<std::string> files = dir.entries();
    PacedSession session(dir);

    // Paced work left alone reports progress and ends as usual.
    std::vector<Json> events;
    session.send("open_file_path", {{"path", dir.path("data.csv")}});
    ASSERT_TRUE(session.answer(&events).contains("ok"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front()["payload"]["task"], "open");
    // The edited row no longer passes the filter.
    session.ok("update_cell", {{"row", 1}, {"col", 1}, {"value", "edited"}});
    session.ok("set_filter", {{"column", 1}, {"op", "contains"}, {"value", "item"}});
    const Json before = session.ok("fetch_rows", {{"start", 0}, {"count", 3}});

    Json args = c.args;
    if (args.contains("path")) args["path"] = dir.path(args["path"].get<std::string>());
    const int long_call = session.send(c.cmd, args);
    const Json progress = session.next();
    ASSERT_EQ(progress.value("event", ""), "progress") << progress.dump();
    EXPECT_EQ(progress["payload"]["task"], c.task);
    EXPECT_EQ(progress["payload"]["total"], c.total);
    EXPECT_GT(progress["payload"]["done"].get<uint64_t>(), 0u);
    EXPECT_LE(progress["payload"]["done"].get<uint64_t>(), c.total);

    // The stop request does not wait behind the paused call: it is answered first.
    const int cancel = session.send("cancel_work");
    EXPECT_EQ(session.answer(), (Json{{"id", cancel}, {"ok", nullptr}}));
    EXPECT_EQ(session.answer(), (Json{{"id", long_call}, {"err", "cancelled"}}));

    EXPECT_EQ(session.ok("fetch_rows", {{"start", 0}, {"count", 3}}), before);
    EXPECT_EQ(session.ok("get_filter_state")["filtered_total"], rows - 1);
    const Json undone = session.ok("undo");
    EXPECT_EQ(undone["headers"], Json::array({"id", "name"}));
    EXPECT_EQ(undone["can_undo"], false);
    EXPECT_EQ(session.ok("fetch_rows", {{"start", 1}, {"count", 1}})["rows"], Json::array({Json::array({"1", "item 1"})}));
    EXPECT_EQ(dir.read("target.csv"), "precious\n");
    EXPECT_EQ(dir.entries(), files);
    EXPECT_EQ(session.finish(), 0);
  }
}

}  // namespace
}  // namespace veldra
