#pragma once
// Runs commands as the bridge does (arguments decoded from JSON text, the handler called behind
// the bridge's boundary, the answer encoded to JSON) on the test's own thread, with the document
// within reach of the test, a folder for its files, dialogs answered from a script and a clipboard
// held in memory unless the test gives its own.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arguments.hpp"
#include "core/bridge.hpp"
#include "core/clipboard_service.hpp"
#include "core/commands.hpp"
#include "temp_dir.hpp"

namespace veldra {

// Answers file dialogs from `choices` (none left: cancelled) and message boxes from `answers`
// (none left: the negative button), and logs what was shown.
class FakeDialogs : public Dialogs {
 public:
  std::deque<std::optional<DialogChoice>> choices;
  std::deque<bool> answers;
  // "open:FILTERS", "save:FILTERS:SUGGESTED NAME" or "message:TITLE|TEXT|AFFIRMATIVE|NEGATIVE",
  // where FILTERS lists each filter as NAME[EXT;EXT;].
  std::vector<std::string> shown;
  std::function<void()> while_open;  // runs while each dialog is up

  std::optional<DialogChoice> choose_open_file(const std::vector<FileFilter>& filters) override {
    show("open:" + describe(filters));
    return next(choices, std::optional<DialogChoice>());
  }
  std::optional<DialogChoice> choose_save_file(const std::vector<FileFilter>& filters,
                                               const std::string& default_name) override {
    show("save:" + describe(filters) + ":" + default_name);
    return next(choices, std::optional<DialogChoice>());
  }
  bool ask(const MessageBox& box) override {
    show("message:" + box.title + "|" + box.text + "|" + box.affirmative + "|" + box.negative);
    return next(answers, false);
  }

 private:
  static std::string describe(const std::vector<FileFilter>& filters) {
    std::string out;
    for (const FileFilter& filter : filters) {
      out += filter.name + "[";
      for (const std::string& extension : filter.extensions) out += extension + ";";
      out += "]";
    }
    return out;
  }
  void show(std::string description) {
    shown.push_back(std::move(description));
    if (while_open) while_open();
  }
  template <typename T>
  static T next(std::deque<T>& queue, T otherwise) {
    if (queue.empty()) return otherwise;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
  }
};

// A command's arguments as a test writes them: JSON text or a JSON value.
struct ArgsJson {
  ArgsJson(const char* text) : text(text) {}
  ArgsJson(std::string text) : text(std::move(text)) {}
  ArgsJson(const Json& value) : text(value.dump()) {}
  ArgsJson(Json::initializer_list_t value) : text(Json(value).dump()) {}
  std::string text;
};

using Cells = std::vector<std::vector<std::string>>;

class CommandHarness {
 public:
  Reply call(std::string_view name, const ArgsJson& args = "{}") { return call(name, args, work_); }
  // The same with the Work of a call that can be watched or stopped.
  Reply call(std::string_view name, const ArgsJson& args, Work& work) {
    const CommandSpec* command = find_command(name);
    if (command == nullptr) return Reply{false, "no command " + std::string(name)};
    Result<Args> decoded = decode_arguments(*command, args.text);
    if (!decoded) return Reply{false, decoded.error()};
    CommandContext context{cache_, dialogs, *clipboard_, work};
    return run_command(*command, context, decoded.value());
  }
  // The result of a call that must succeed.
  Json ok(std::string_view name, const ArgsJson& args = "{}") {
    const Reply reply = call(name, args);
    EXPECT_TRUE(reply.ok) << name << " " << args.text << ": " << reply.text;
    return reply.ok ? Json::parse(reply.text) : Json();
  }
  // The error text of a call that must fail.
  std::string error(std::string_view name, const ArgsJson& args = "{}") {
    const Reply reply = call(name, args);
    EXPECT_FALSE(reply.ok) << name << " " << args.text << " answered " << reply.text;
    return reply.ok ? std::string() : reply.text;
  }

  // Writes `csv` to a file named `name` in the test's folder and opens it.
  void open(std::string_view csv, const std::string& name = "table.csv") {
    folder_.write(name, std::string(csv));
    ok("open_file_path", {{"path", path(name)}});
  }
  std::string path(const std::string& name) const { return folder_.path(name); }

  // The system clipboard the clipboard commands use; a held one unless replaced.
  ClipboardService& clipboard() { return *clipboard_; }
  void use_clipboard(ClipboardService& clipboard) { clipboard_ = &clipboard; }

  // Every row in storage order, read back through a full window while no filter is set.
  Json all_rows() { return ok("fetch_rows", {{"start", 0}, {"count", 1 << 30}})["rows"]; }

  // Runs `work` on the open document.
  template <typename Work>
  void with(Work&& work) {
    Result<bool> ran = cache_.with_document([&](CsvDocument& document) -> Result<bool> {
      work(document);
      return true;
    });
    ASSERT_TRUE(ran.ok());
  }
  Cells rows() {
    Cells cells;
    with([&](CsvDocument& document) {
      for (size_t r = 0; r < document.table.row_count(); ++r) cells.push_back(document.table.copy_row(r));
    });
    return cells;
  }
  std::vector<std::string> headers() {
    std::vector<std::string> names;
    with([&](CsvDocument& document) { names = document.table.headers(); });
    return names;
  }
  size_t undo_depth() {
    size_t depth = 0;
    with([&](CsvDocument& document) { depth = document.history.undo_stack.size(); });
    return depth;
  }
  size_t redo_depth() {
    size_t depth = 0;
    with([&](CsvDocument& document) { depth = document.history.redo_stack.size(); });
    return depth;
  }

  // From now on every call is cancelled, as if the user had asked to stop it.
  void cancel_calls() { cancel_mark_ = 2; }

  FakeDialogs dialogs;

 private:
  TempDir folder_;
  HeldClipboard held_clipboard_;
  ClipboardService* clipboard_ = &held_clipboard_;
  CsvCache cache_;
  std::atomic<uint64_t> cancel_mark_{0};
  Work work_{1, &cancel_mark_, nullptr};
};

// The texts of one column of a list of rows.
inline std::vector<std::string> column_of(const Json& rows, size_t col) {
  std::vector<std::string> texts;
  for (const Json& row : rows) texts.push_back(row.at(col).get<std::string>());
  return texts;
}

}  // namespace veldra
