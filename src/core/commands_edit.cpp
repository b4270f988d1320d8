// Changing cells, headers, rows and columns, moving ranges through the clipboard, and stepping
// through the history. Every change goes through the history as one entry, and only when it
// changes something.
#include "core/clipboard.hpp"
#include "core/commands.hpp"
#include "core/history.hpp"

namespace veldra {
namespace {

Json undo_redo_result(const CsvDocument& document) {
  Json result;
  result["headers"] = document.table.headers();
  add_rows_tail(result, document, HistoryState::Included);
  add_filter_state_if_filtered(result, document);
  return result;
}

// Column positions have shifted, so filters set by position would now test other columns.
void drop_filters(CsvDocument& document) {
  document.filters.clear();
  document.view.reset();
}

RangeBounds range_bounds(const Args& args) {
  return {args.index("startRow"), args.index("endRow"), args.index("startCol"), args.index("endCol")};
}

}  // namespace

Result<Json> update_cell(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const uint64_t row = args.index("row");
    const uint64_t col = args.index("col");
    const std::string& value = args.text("value");
    Table& table = document.table;
    if (row >= table.row_count() || col >= table.column_count() || table.cell(row, col) == value) return Json(nullptr);
    document.record({CellEdit{std::string(table.cell(row, col)), value, row, col}});
    document.refresh_view_if_filtered();
    return Json(nullptr);
  });
}

Result<Json> update_header(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const uint64_t col = args.index("col");
    const std::string& value = args.text("value");
    Table& table = document.table;
    if (col >= table.column_count() || table.headers()[col] == value) return Json(nullptr);
    document.record({HeaderEdit{table.headers()[col], value, col}});
    return Json(nullptr);
  });
}

Result<Json> add_row(CommandContext& context, const Args&) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    document.record({RowInsert{PackedRow{}, document.table.row_count()}});
    document.refresh_view_if_filtered();
    return Json(document.table.row_count());
  });
}

// The last remaining row is never deleted, and a row beyond the table is ignored.
Result<Json> delete_row(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const uint64_t row = args.index("row");
    Table& table = document.table;
    if (table.row_count() >= 2 && row < table.row_count()) {
      document.record({RowDelete{table.stored_row(row), row}});
      document.refresh_view_if_filtered();
    }
    return Json(table.row_count());
  });
}

Result<Json> duplicate_row(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const uint64_t row = args.index("row");
    Table& table = document.table;
    if (row >= table.row_count()) return Error{"Row out of bounds"};
    document.record({RowInsert{table.stored_row(row), row + 1}});
    document.refresh_view_if_filtered();
    return Json(table.row_count());
  });
}

// A new column changes no row's cells, so the view stays as it is.
Result<Json> add_column(CommandContext& context, const Args&) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    Table& table = document.table;
    const size_t count = table.column_count();
    document.record({ColumnAdd{table.new_column(column_letter_name(count + 1)), count}});
    return Json(table.headers());
  });
}

// The last column is never deleted; a column beyond the table is ignored like the last one.
Result<Json> delete_column(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const uint64_t col = args.index("col");
    Table& table = document.table;
    if (table.column_count() >= 2 && col < table.column_count()) {
      document.record({ColumnDelete{table.column(col), col}});
      drop_filters(document);
    }
    return Json(table.headers());
  });
}

Result<Json> reorder_column(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const uint64_t from = args.index("from");
    const uint64_t to = args.index("to");
    Table& table = document.table;
    if (from < table.column_count() && to < table.column_count() && from != to) {
      document.record({ColumnMove{from, to}});
      drop_filters(document);
    }
    return Json(table.headers());
  });
}

namespace {

// The range text under the lock; the clipboard gets it after the lock is released.
Result<SharedText> copied_text(CommandContext& context, const Args& args) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<SharedText> {
    return range_text(document.table, cell_range(document, range_bounds(args)), context.work);
  });
}

}  // namespace

Result<Json> copy_range(CommandContext& context, const Args& args) {
  Result<SharedText> text = copied_text(context, args);
  if (!text) return std::move(text).take_error();
  return Json(std::string((*text)->view()));
}

Result<Json> copy_to_clipboard(CommandContext& context, const Args& args) {
  Result<SharedText> text = copied_text(context, args);
  if (!text) return std::move(text).take_error();
  if (Status written = context.clipboard.write(std::move(*text)); !written) return std::move(written).take_error();
  return Json(nullptr);
}

namespace {

enum class CutText { InResult, ToClipboard };

Result<Json> cut(CommandContext& context, const Args& args, CutText where) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    SharedText text;
    // The clipboard takes the text under the lock, so no other command runs between it and the cut.
    const Result<bool> cut = cut_cells(document, range_bounds(args), context.work, [&](SharedText taken) -> Status {
      if (where == CutText::ToClipboard) return context.clipboard.write(std::move(taken));
      text = std::move(taken);
      return Done{};
    });
    if (!cut) return Error{cut.error()};
    Json result;
    result["cut"] = *cut;
    if (text) result["tsv"] = std::string(text->view());
    add_rows_tail(result, document, HistoryState::Included);
    add_filter_state_if_filtered(result, document);
    return result;
  });
}

Result<Json> paste(CommandContext& context, const Args& args, std::string_view text) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    const RangeBounds selection{args.index("selStartRow"), args.index("selEndRow"), args.index("selStartCol"),
                                args.index("selEndCol")};
    const Result<PasteOutcome> outcome = paste_cells(document, selection, text, context.work);
    if (!outcome) return Error{outcome.error()};
    Json result;
    result["pasted"] = outcome->count > 0;
    result["count"] = outcome->count;
    add_rows_tail(result, document, HistoryState::Included);
    result["start_row"] = outcome->start_row;
    result["start_col"] = outcome->start_col;
    result["end_row"] = outcome->end_row;
    result["end_col"] = outcome->end_col;
    add_filter_state_if_filtered(result, document);
    return result;
  });
}

}  // namespace

Result<Json> cut_range(CommandContext& context, const Args& args) { return cut(context, args, CutText::InResult); }

Result<Json> cut_to_clipboard(CommandContext& context, const Args& args) {
  return cut(context, args, CutText::ToClipboard);
}

Result<Json> paste_range(CommandContext& context, const Args& args) { return paste(context, args, args.text("text")); }

// The clipboard is read before the lock is taken: another program may take its time to answer.
Result<Json> paste_from_clipboard(CommandContext& context, const Args& args) {
  Result<SharedText> text = context.clipboard.read();
  if (!text) return std::move(text).take_error();
  return paste(context, args, (*text)->view());
}

// Filters are not history: both steps keep them and only recompute which rows pass.
Result<Json> undo(CommandContext& context, const Args&) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    if (!document.undo()) return Error{"Nothing to undo"};
    document.refresh_view_if_filtered();
    return undo_redo_result(document);
  });
}

Result<Json> redo(CommandContext& context, const Args&) {
  return context.cache.with_document([&](CsvDocument& document) -> Result<Json> {
    if (!document.redo()) return Error{"Nothing to redo"};
    document.refresh_view_if_filtered();
    return undo_redo_result(document);
  });
}

}  // namespace veldra
