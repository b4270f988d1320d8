// Filters and the export of the rows that pass them.
#include <array>

#include "core/commands.hpp"
#include "core/file_io.hpp"
#include "core/paths.hpp"

namespace veldra {
namespace {

// In the order of FilterOp.
constexpr std::array<std::string_view, 6> kFilterOps = {"contains", "equals", "starts_with",
                                                          "ends_with", "empty", "not_empty"};

// The position found in kFilterOps is cast straight to FilterOp, so "equals", at index 1, gives
// the enumerator with value 1. The match is exact, case included; an unknown name gives nullopt,
// which set_filter turns into an error.
std::optional<FilterOp> filter_op(std::string_view name) {
  for (size_t i = 0; i < kFilterOps.size(); ++i) {
    if (kFilterOps[i] == name) return static_cast<FilterOp>(i);
  }
  return std::nullopt;
}

// Drops every filter on the column, and does nothing if there is none. The view is left as it was,
// so callers run refresh_view() afterwards.
void remove_filter(CsvDocument& document, uint64_t column) {
  std::erase_if(document.filters, [column](const ColumnFilter& filter) { return filter.column == column; });
}

// The stem of the document's file name followed by "_filtered.csv"; "export.csv" for a document
// never saved.
std::string export_file_name(std::string_view path) {
  if (path.empty()) return "export.csv";
  // A path that yields no ordinary name falls back to "export", giving "export_filtered.csv".
  std::string_view stem = ordinary_name_of(path).value_or("export");
  const size_t dot = stem.rfind('.');
  // Only the last extension is cut: "a.b.csv" becomes "a.b_filtered.csv". A dot in first place is
  // not taken for an extension, since cutting there would leave an empty stem.
  if (dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
  return std::string(stem) + "_filtered.csv";
}

// What the export writes, fixed before its dialog opens.
struct ExportText {
  std::string csv;
  size_t rows = 0;
  std::string default_name;
};

}  // namespace

// Describes the current view, so it must run after refresh_view() when the filters have changed.
// At most kInitialRows rows are included, while filtered_total counts all visible ones.
Json filter_result(const CsvDocument& document) {
  Json rows = Json::array();
  Json indices = Json::array();
  for (size_t position = 0; position < std::min(kInitialRows, document.visible_count()); ++position) {
    // Positions count visible rows, whereas the table is read by storage row. Both arrays are
    // filled in step, so initial_indices[i] is the storage row of initial_rows[i].
    const size_t row = document.storage_index(position);
    rows.push_back(row_json(document.table, row));
    indices.push_back(row);
  }
  Json columns = Json::array();
  for (const ColumnFilter& filter : document.filters) columns.push_back(filter.column);
  Json result;
  result["filtered_total"] = document.visible_count();
  result["total_rows"] = document.table.row_count();
  result["initial_rows"] = std::move(rows);
  result["initial_indices"] = std::move(indices);
  result["filter_columns"] = std::move(columns);
  return result;
}

// Without filters the key is left out altogether, not added as null or as an empty state.
void add_filter_state_if_filtered(AnswerObject& result, const CsvDocument& document) {
  if (!document.filters.empty()) result.add("filter_state", filter_result(document));
}

Result<Answer> set_filter(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const std::optional<FilterOp> op = filter_op(args.text("op"));
    // Checked before anything is touched, so an unknown operator leaves the column's existing
    // filter and the view as they were.
    if (!op) return Error{"Unknown filter operator"};
    const uint64_t column = args.index("column");
    // A new filter replaces the column's old one instead of adding to it: "contains" followed by
    // "equals" on column 2 leaves just "equals", now last in the list.
    remove_filter(document, column);
    document.filters.push_back({column, *op, args.text("value")});
    document.refresh_view();
    return filter_result(document);
  });
}

// Clearing a column that has no filter is no error; the answer then simply reports the current
// state.
Result<Answer> clear_filter(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    remove_filter(document, args.index("column"));
    document.refresh_view();
    return filter_result(document);
  });
}

Result<Answer> clear_all_filters(CommandContext& context, const Args&) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    document.filters.clear();
    document.refresh_view();
    return filter_result(document);
  });
}

Result<Answer> get_filter_state(CommandContext& context, const Args&) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> { return filter_result(document); });
}

// The lock is held twice, briefly: to fix the text, and to read the byte-order mark of the
// document open at the time of writing. Neither the dialog nor the write holds it, so the grid
// keeps fetching rows meanwhile.
Result<Answer> export_filtered(CommandContext& context, const Args&) {
  // The rows are turned into text here, so edits or filter changes made while the dialog is open
  // do not reach the exported file.
  const ExportText text = VELDRA_TRY(context.cache.with_document([&](CsvDocument& document) -> Result<ExportText> {
    // Tests the view itself, not the filter list, because the view is dereferenced below. Failing
    // here also means that no dialog opens.
    if (!document.view) return Error{"No active filter"};
    std::string csv = VELDRA_TRY(
        table_text(document.table, RowSelection::only(*document.view), document.format.line_ending, context.work));
    return ExportText{std::move(csv), document.view->size(), export_file_name(document.path)};
  }));
  const std::optional<DialogChoice> choice =
      context.dialogs.choose_save_file({{"CSV files", {"csv"}}}, text.default_name);
  if (!choice) return cancelled_error();
  const std::string path = with_csv_extension(VELDRA_TRY(path_from_choice(*choice)));
  const ByteOrderMark bom = VELDRA_TRY(
      context.cache.with_document([](CsvDocument& document) -> Result<ByteOrderMark> { return document.format.bom; }));
  // Unlike save_to, this leaves the document's path and on_disk alone: a later save still concerns
  // the document's own file, not the export.
  VELDRA_TRY(save_text_file(path, {text.csv, bom, text.rows}, "export", context.work));
  Json result;
  result["path"] = path;
  return result;
}

}  // namespace veldra
