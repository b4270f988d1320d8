#pragma once
// Runs commands as the bridge does (arguments decoded from JSON text, the handler called with the
// shared state) while keeping the document within reach of the test.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "core/arguments.hpp"
#include "core/commands.hpp"
#include "core/file_io.hpp"

namespace veldra {

class NoDialogs : public Dialogs {
 public:
  std::optional<DialogChoice> choose_open_file(const std::vector<FileFilter>&) override { return std::nullopt; }
  std::optional<DialogChoice> choose_save_file(const std::vector<FileFilter>&, const std::string&) override {
    return std::nullopt;
  }
  bool ask(const MessageBox&) override { return false; }
};

using Cells = std::vector<std::vector<std::string>>;

class CommandHarness {
 public:
  Result<Json> call(std::string_view name, std::string_view args = "{}") { return call(name, args, work_); }
  // The same with the Work of a call that can be watched or stopped.
  Result<Json> call(std::string_view name, std::string_view args, Work& work) {
    const CommandSpec* command = find_command(name);
    if (command == nullptr) return Error{"no command " + std::string(name)};
    const Args decoded = VELDRA_TRY(decode_arguments(*command, args));
    CommandContext context{cache_, dialogs_, *clipboard_, work};
    return command->handler(context, decoded);
  }
  // The result of a call that must succeed.
  Json ok(std::string_view name, std::string_view args = "{}") {
    Result<Json> result = call(name, args);
    EXPECT_TRUE(result.ok()) << name << " " << args << ": " << (result.ok() ? "" : result.error());
    return result.ok() ? result.value() : Json();
  }
  // The error text of a call that must fail.
  std::string error(std::string_view name, std::string_view args = "{}") {
    Result<Json> result = call(name, args);
    EXPECT_FALSE(result.ok()) << name << " " << args << " answered " << (result.ok() ? result->dump() : "");
    return result.ok() ? std::string() : result.error();
  }

  // The system clipboard the clipboard commands use; a held one unless replaced.
  ClipboardService& clipboard() { return *clipboard_; }
  void use_clipboard(ClipboardService& clipboard) { clipboard_ = &clipboard; }

  // Opens CSV text as if it had been read from a file.
  void open(std::string_view csv) {
    Result<LoadedTable> loaded = read_table_bytes(csv);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    cache_.replace(CsvDocument("", std::move(loaded->table), FileFormat{}));
  }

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

 private:
  NoDialogs dialogs_;
  HeldClipboard held_clipboard_;
  ClipboardService* clipboard_ = &held_clipboard_;
  CsvCache cache_;
  std::atomic<uint64_t> cancel_mark_{0};
  Work work_{1, &cancel_mark_, nullptr};
};

}  // namespace veldra
