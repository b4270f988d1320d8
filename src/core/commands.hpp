#pragma once
// The command table and the shared pieces of the command handlers. Each command declares its
// arguments once; the bridge decodes and checks them before the handler runs, so a handler reads
// them without checks of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/answer.hpp"
#include "core/clipboard_service.hpp"
#include "core/dialogs.hpp"
#include "core/model.hpp"
#include "core/result.hpp"
#include "core/work.hpp"

namespace veldra {

enum class ArgKind {
  Index,          // a non-negative integer that fits 64 bits
  OptionalIndex,  // such an integer, or null
  Text,
  Flag,
};

struct ParamSpec {
  std::string_view name;
  ArgKind kind;
};

// Decoded arguments, read by name. Reading a name the command did not declare is a bug.
class Args {
 public:
  using Value = std::variant<uint64_t, std::optional<uint64_t>, std::string, bool>;

  void add(std::string_view name, Value value) { values_.emplace_back(name, std::move(value)); }
  uint64_t index(std::string_view name) const { return std::get<uint64_t>(find(name)); }
  std::optional<uint64_t> optional_index(std::string_view name) const {
    return std::get<std::optional<uint64_t>>(find(name));
  }
  const std::string& text(std::string_view name) const { return std::get<std::string>(find(name)); }
  bool flag(std::string_view name) const { return std::get<bool>(find(name)); }

 private:
  const Value& find(std::string_view name) const;
  std::vector<std::pair<std::string_view, Value>> values_;
};

// One per call: long commands report progress and notice a cancel through `work`.
struct CommandContext {
  CsvCache& cache;
  Dialogs& dialogs;
  ClipboardService& clipboard;
  Work& work = unwatched_work();
};

using Handler = Result<Answer> (*)(CommandContext&, const Args&);

enum class RunsOn {
  CommandThread,  // one at a time, in arrival order
  Task,           // shows a dialog; runs beside the others
};

struct CommandSpec {
  std::string_view name;
  RunsOn runs;
  std::vector<ParamSpec> params;
  Handler handler;
};

// Every command, one row each.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name, const std::vector<CommandSpec>& table = command_table());

// Shared result pieces.
Json row_json(const Table& table, size_t row);
// Whether a result after a change of many rows ends with can_undo and can_redo too.
enum class HistoryState { Omitted, Included };
// The common end of results after a change of many rows: total_rows and initial_rows, then
// can_undo and can_redo when included.
void add_rows_tail(AnswerObject& result, const CsvDocument& document, HistoryState history);
// What `get_filter_state` answers: the counts, the filtered columns and the first rows of the view
// with their storage indices.
Json filter_result(const CsvDocument& document);
// After a change of many rows while filters exist, the first rows of the view as `filter_state`,
// so that the page never shows the storage-order `initial_rows` as if they were the view.
void add_filter_state_if_filtered(AnswerObject& result, const CsvDocument& document);

// File commands.
Result<Answer> new_file(CommandContext&, const Args&);
Result<Answer> open_file_path(CommandContext&, const Args&);
Result<Answer> open_csv_dialog(CommandContext&, const Args&);
Result<Answer> save_csv(CommandContext&, const Args&);
Result<Answer> save_csv_dialog(CommandContext&, const Args&);
Result<Answer> confirm_discard(CommandContext&, const Args&);
Result<Answer> file_status(CommandContext&, const Args&);
Result<Answer> fetch_rows(CommandContext&, const Args&);

// Editing: cells, headers, rows, columns, clipboard ranges, undo and redo.
Result<Answer> update_cell(CommandContext&, const Args&);
Result<Answer> update_header(CommandContext&, const Args&);
Result<Answer> add_row(CommandContext&, const Args&);
Result<Answer> delete_row(CommandContext&, const Args&);
Result<Answer> duplicate_row(CommandContext&, const Args&);
Result<Answer> add_column(CommandContext&, const Args&);
Result<Answer> delete_column(CommandContext&, const Args&);
Result<Answer> reorder_column(CommandContext&, const Args&);
// The range commands answer and take the text; the clipboard commands move it through the
// system clipboard directly, so a large range never travels through the page.
Result<Answer> copy_range(CommandContext&, const Args&);
Result<Answer> cut_range(CommandContext&, const Args&);
Result<Answer> paste_range(CommandContext&, const Args&);
Result<Answer> copy_to_clipboard(CommandContext&, const Args&);
Result<Answer> cut_to_clipboard(CommandContext&, const Args&);
Result<Answer> paste_from_clipboard(CommandContext&, const Args&);
Result<Answer> undo(CommandContext&, const Args&);
Result<Answer> redo(CommandContext&, const Args&);

// Search, replace and sort.
Result<Answer> search_csv(CommandContext&, const Args&);
Result<Answer> search_count(CommandContext&, const Args&);
Result<Answer> search_step(CommandContext&, const Args&);
Result<Answer> search_marks(CommandContext&, const Args&);
Result<Answer> replace_one(CommandContext&, const Args&);
Result<Answer> replace_all(CommandContext&, const Args&);
Result<Answer> sort_column(CommandContext&, const Args&);

// Filters and export.
Result<Answer> set_filter(CommandContext&, const Args&);
Result<Answer> clear_filter(CommandContext&, const Args&);
Result<Answer> clear_all_filters(CommandContext&, const Args&);
Result<Answer> get_filter_state(CommandContext&, const Args&);
Result<Answer> export_filtered(CommandContext&, const Args&);

// Statistics.
Result<Answer> describe_column(CommandContext&, const Args&);

}  // namespace veldra
