/*
 * Ties each command name to its declared arguments, where it runs and its handler, and builds the
 * row and history pieces that results share. A name is looked up with find_command, the arguments
 * are decoded by the entry's params into Args, and the handler reads them back by the same names.
 * The table is built once and then only read.
 */
#include "core/commands.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace veldra {

// Scans in the order of add, so the first of two equal names wins. The reference points into
// values_, and a later add may invalidate it. The typed accessors call std::get on it, so reading
// an OptionalIndex with index() throws std::bad_variant_access.
const Args::Value& Args::find(std::string_view name) const {
  for (const auto& [key, value] : values_) {
    if (key == name) return value;
  }
  // A handler read an argument its command does not declare: a bug, which the bridge's boundary
  // answers as an internal error.
  throw std::logic_error("undeclared argument '" + std::string(name) + "'");
}

const std::vector<CommandSpec>& command_table() {
  using enum ArgKind;
  using enum RunsOn;
  // Built on the first call and kept until exit, so pointers into it stay valid. Handlers look
  // arguments up by these exact strings: cut reads "startRow" while paste reads "selStartRow", so
  // a renamed parameter must change in its handler too, or Args::find throws.
  static const std::vector<CommandSpec> table = {
      {"open_csv_dialog", Task, {}, open_csv_dialog},
      {"new_file", CommandThread, {}, new_file},
      {"fetch_rows", CommandThread, {{"start", Index}, {"count", Index}}, fetch_rows},
      {"update_cell", CommandThread, {{"row", Index}, {"col", Index}, {"value", Text}}, update_cell},
      {"update_header", CommandThread, {{"col", Index}, {"value", Text}}, update_header},
      {"add_row", CommandThread, {}, add_row},
      {"delete_row", CommandThread, {{"row", Index}}, delete_row},
      {"duplicate_row", CommandThread, {{"row", Index}}, duplicate_row},
      {"add_column", CommandThread, {}, add_column},
      {"delete_column", CommandThread, {{"col", Index}}, delete_column},
      {"reorder_column", CommandThread, {{"from", Index}, {"to", Index}}, reorder_column},
      {"save_csv", CommandThread, {{"path", Text}}, save_csv},
      {"save_csv_dialog", Task, {{"defaultName", Text}}, save_csv_dialog},
      {"open_file_path", CommandThread, {{"path", Text}}, open_file_path},
      {"confirm_discard", Task, {}, confirm_discard},
      {"file_status", CommandThread, {}, file_status},
      {"search_csv", CommandThread, {{"query", Text}, {"caseSensitive", Flag}}, search_csv},
      {"search_count", CommandThread, {{"query", Text}, {"caseSensitive", Flag}}, search_count},
      {"search_step", CommandThread, {{"index", OptionalIndex}, {"forward", Flag}}, search_step},
      {"search_marks", CommandThread, {{"start", Index}, {"count", Index}}, search_marks},
      {"replace_all", CommandThread, {{"find", Text}, {"replace", Text}, {"caseSensitive", Flag}}, replace_all},
      {"replace_one", CommandThread,
       {{"row", Index}, {"col", Index}, {"find", Text}, {"replace", Text}, {"caseSensitive", Flag}}, replace_one},
      {"sort_column", CommandThread, {{"col", Index}, {"ascending", Flag}}, sort_column},
      {"set_filter", CommandThread, {{"column", Index}, {"op", Text}, {"value", Text}}, set_filter},
      {"clear_filter", CommandThread, {{"column", Index}}, clear_filter},
      {"clear_all_filters", CommandThread, {}, clear_all_filters},
      {"get_filter_state", CommandThread, {}, get_filter_state},
      {"export_filtered", Task, {}, export_filtered},
      {"copy_range", CommandThread, {{"startRow", Index}, {"endRow", Index}, {"startCol", Index}, {"endCol", Index}},
       copy_range},
      {"cut_range", CommandThread, {{"startRow", Index}, {"endRow", Index}, {"startCol", Index}, {"endCol", Index}},
       cut_range},
      {"paste_range", CommandThread,
       {{"selStartRow", Index}, {"selEndRow", Index}, {"selStartCol", Index}, {"selEndCol", Index}, {"text", Text}},
       paste_range},
      {"copy_to_clipboard", CommandThread,
       {{"startRow", Index}, {"endRow", Index}, {"startCol", Index}, {"endCol", Index}}, copy_to_clipboard},
      {"cut_to_clipboard", CommandThread,
       {{"startRow", Index}, {"endRow", Index}, {"startCol", Index}, {"endCol", Index}}, cut_to_clipboard},
      {"paste_from_clipboard", CommandThread,
       {{"selStartRow", Index}, {"selEndRow", Index}, {"selStartCol", Index}, {"selEndCol", Index}},
       paste_from_clipboard},
      {"describe_column", CommandThread, {{"col", Index}, {"startRow", OptionalIndex}, {"endRow", OptionalIndex}},
       describe_column},
      {"undo", CommandThread, {}, undo},
      {"redo", CommandThread, {}, redo},
  };
  return table;
}

// Names match exactly, including case, and an unknown one gives null. The result points into
// `table`, so a caller passing its own vector must keep it alive and unchanged while using the
// entry.
const CommandSpec* find_command(std::string_view name, const std::vector<CommandSpec>& table) {
  const auto it = std::find_if(table.begin(), table.end(), [&](const CommandSpec& c) { return c.name == name; });
  return it == table.end() ? nullptr : &*it;
}

// Gives one string per table column, empty cells included, so positions in the array are column
// indices. `row` is passed on without a range check.
Json row_json(const Table& table, size_t row) {
  Json cells = Json::array();
  for (size_t c = 0; c < table.column_count(); ++c) cells.push_back(std::string(table.cell(row, c)));
  return cells;
}

// Call this after the change is recorded, since the row count and both flags are read from the
// document as it stands.
void add_rows_tail(AnswerObject& result, const CsvDocument& document, HistoryState history) {
  result.add("total_rows", document.table.row_count());
  // Storage indices from 0, capped by the table size: with 3 rows and a larger kInitialRows this
  // is 0, 1, 2, and with no rows it is empty.
  std::vector<size_t> first(std::min(kInitialRows, document.table.row_count()));
  std::iota(first.begin(), first.end(), size_t{0});
  result.add_rows("initial_rows", document.table, std::move(first));
  // When omitted, the two keys are absent from the result rather than false.
  if (history == HistoryState::Omitted) return;
  result.add("can_undo", document.history.can_undo());
  result.add("can_redo", document.history.can_redo());
}

}  // namespace veldra
