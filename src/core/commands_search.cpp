// Search and replace over every cell, and sorting by a column. These work on all rows in storage
// order, hidden or not; the view is only recomputed after a change.
#include "core/commands.hpp"
#include "core/search.hpp"
#include "core/sort.hpp"

namespace veldra {
namespace {

CaseMode case_mode(const Args& args) {
  return args.flag("caseSensitive") ? CaseMode::Sensitive : CaseMode::Insensitive;
}

Json replace_result(const CsvDocument& document, uint64_t count) {
  Json result;
  result["count"] = count;
  result["total_rows"] = document.table.row_count();
  result["initial_rows"] = initial_rows_json(document.table);
  result["can_undo"] = document.history.can_undo();
  result["can_redo"] = document.history.can_redo();
  add_filter_state_if_filtered(result, document);
  return result;
}

// Replacing a text by the very same bytes changes nothing, whatever the case mode.
bool replaces_nothing(const std::string& find, const std::string& replace) {
  return find.empty() || find == replace;
}

bool replace_in_cell(CsvDocument& document, uint64_t row, uint64_t col, const Args& args) {
  if (replaces_nothing(args.text("find"), args.text("replace"))) return false;
  if (row >= document.table.row_count() || col >= document.table.column_count()) return false;
  std::optional<std::string> text =
      replace_matches(document.table.cell(row, col), args.text("find"), args.text("replace"), case_mode(args));
  if (!text) return false;
  CellEdit edit{std::string(document.table.cell(row, col)), std::move(*text), row, col};
  document.table.set_cell(row, col, edit.new_text);
  record_edit(document.history, HistoryEntry{std::move(edit)});
  document.refresh_view_if_filtered();
  return true;
}

bool is_identity(const std::vector<uint32_t>& order) {
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] != i) return false;
  }
  return true;
}

}  // namespace

Result<Json> search_csv(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    Json matches = Json::array();
    for (const SearchMatch& match : search_cells(document.table, args.text("query"), case_mode(args))) {
      Json hit;
      hit["row"] = match.row;
      hit["col"] = match.col;
      matches.push_back(std::move(hit));
    }
    return matches;
  });
}

Result<Json> replace_one(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const bool replaced = replace_in_cell(document, args.index("row"), args.index("col"), args);
    return replace_result(document, replaced ? 1 : 0);
  });
}

Result<Json> replace_all(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const std::string& find = args.text("find");
    const std::string& replace = args.text("replace");
    if (replaces_nothing(find, replace)) return replace_result(document, 0);
    std::vector<ReplacedCell> changes = replace_in_cells(document.table, find, replace, case_mode(args));
    const size_t count = changes.size();
    if (count > 0) {
      record_edit(document.history,
                  HistoryEntry{ReplaceAll{find, replace, args.flag("caseSensitive"), std::move(changes)}});
      document.refresh_view_if_filtered();
    }
    return replace_result(document, count);
  });
}

Result<Json> sort_column(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const uint64_t col = args.index("col");
    if (col >= document.table.column_count()) return Error{"Column out of bounds"};
    const SortDirection direction = args.flag("ascending") ? SortDirection::Ascending : SortDirection::Descending;
    std::vector<uint32_t> order = sorted_order(document.table, col, direction);
    if (!is_identity(order)) {
      document.table.permute_rows(order);
      record_edit(document.history, HistoryEntry{RowReorder{std::move(order)}});
      document.refresh_view_if_filtered();
    }
    Json result;
    result["total_rows"] = document.table.row_count();
    result["initial_rows"] = initial_rows_json(document.table);
    add_filter_state_if_filtered(result, document);
    return result;
  });
}

}  // namespace veldra
