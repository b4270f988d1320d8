#include "core/clipboard.hpp"

#include <algorithm>

#include "core/history.hpp"

namespace veldra {
namespace {

constexpr std::string_view kRowSeparator = "\r\n";
constexpr std::string_view kLineEnds = "\r\n";

void append_tsv_field(std::string& out, std::string_view field) {
  if (field.find_first_of("\t\"\r\n") == std::string_view::npos) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// The end of the line end at `at`: CR LF, LF or CR.
size_t skip_line_end(std::string_view text, size_t at) {
  return text.substr(at).starts_with(kRowSeparator) ? at + 2 : at + 1;
}

// Applies and records the changes as one entry and refreshes the view; `inserted` are rows the
// change appends first, applied and recorded before the cells.
void record_cells(CsvDocument& document, std::vector<CellChange> changes, std::vector<HistoryEntry> inserted) {
  HistoryEntry entry{CellBatch{std::move(changes)}};
  if (!inserted.empty()) {
    inserted.push_back(std::move(entry));
    entry = HistoryEntry{Group{std::move(inserted)}};
  }
  apply_and_record(document.history, document.table, std::move(entry));
  document.refresh_view_if_filtered();
}

}  // namespace

CellRange cell_range(const CsvDocument& document, const RangeBounds& bounds) {
  CellRange range;
  const size_t columns = document.table.column_count();
  if (columns == 0) return range;
  range.first_col = std::min<uint64_t>(std::min(bounds.start_col, bounds.end_col), columns - 1);
  range.last_col = std::min<uint64_t>(std::max(bounds.start_col, bounds.end_col), columns - 1);
  const uint64_t last_row = std::max(bounds.start_row, bounds.end_row);
  const uint64_t visible = document.visible_count();
  const uint64_t end = last_row < visible ? last_row + 1 : visible;
  for (uint64_t p = std::min(std::min(bounds.start_row, bounds.end_row), end); p < end; ++p) {
    range.rows.push_back(static_cast<uint32_t>(document.storage_index(p)));
  }
  return range;
}

std::string range_text(const Table& table, const CellRange& range) {
  if (range.rows.size() == 1 && range.first_col == range.last_col) {
    return std::string(table.cell(range.rows[0], range.first_col));
  }
  std::string out;
  for (size_t i = 0; i < range.rows.size(); ++i) {
    if (i > 0) out.append(kRowSeparator);
    const size_t line_start = out.size();
    for (size_t c = range.first_col; c <= range.last_col; ++c) {
      if (c > range.first_col) out.push_back('\t');
      append_tsv_field(out, table.cell(range.rows[i], c));
    }
    if (out.size() == line_start) out.append("\"\"");  // an empty line would read back as no row
  }
  return out;
}

ClipboardRows::ClipboardRows(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text_.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    if (kLineEnds.find(text[at]) != std::string_view::npos) {  // an empty line adds no row
      at = skip_line_end(text, at);
      continue;
    }
    at = read_cell(text, at);
    while (at < text.size() && text[at] == '\t') at = read_cell(text, at + 1);
    end_row();
    if (at < text.size()) at = skip_line_end(text, at);
  }
}

// Reads one cell starting at `at` and answers where it stopped: at a TAB, a line end or the end.
size_t ClipboardRows::read_cell(std::string_view text, size_t at) {
  if (at < text.size() && text[at] == '"') {
    ++at;
    while (true) {
      const size_t quote = text.find('"', at);
      if (quote == std::string_view::npos) {  // never closed: the rest of the text is the cell
        text_.append(text.substr(at));
        at = text.size();
        break;
      }
      text_.append(text.substr(at, quote - at));
      at = quote + 1;
      if (at >= text.size() || text[at] != '"') break;
      text_.push_back('"');
      ++at;
    }
  }
  // Unquoted text, or what follows a closing quote, runs to the next TAB or line end.
  const size_t end = std::min(text.find_first_of("\t\r\n", at), text.size());
  text_.append(text.substr(at, end - at));
  cell_ends_.push_back(text_.size());
  return end;
}

void ClipboardRows::end_row() {
  const size_t first = row_ends_.empty() ? 0 : row_ends_.back();
  width_ = std::max(width_, cell_ends_.size() - first);
  row_ends_.push_back(cell_ends_.size());
}

std::string_view ClipboardRows::cell(size_t row, size_t index) const {
  const size_t first = row == 0 ? 0 : row_ends_[row - 1];
  const size_t k = first + index;
  if (k >= row_ends_[row]) return {};
  const size_t begin = k == 0 ? 0 : cell_ends_[k - 1];
  return std::string_view(text_).substr(begin, cell_ends_[k] - begin);
}

CutOutcome cut_cells(CsvDocument& document, const RangeBounds& bounds) {
  const CellRange range = cell_range(document, bounds);
  CutOutcome outcome{range_text(document.table, range), false};
  std::vector<CellChange> changes;
  for (const uint32_t row : range.rows) {
    for (size_t c = range.first_col; c <= range.last_col; ++c) {
      const std::string_view text = document.table.cell(row, c);
      if (!text.empty()) changes.push_back({std::string(text), row, c, {}});
    }
  }
  if (changes.empty()) return outcome;
  record_cells(document, std::move(changes), {});
  outcome.cut = true;
  return outcome;
}

namespace {

// The rectangle a paste covers, in view positions, before any row is appended.
struct PasteTarget {
  uint64_t start_row, start_col, end_row, end_col;
  bool single;  // the clipboard holds one value, written into every cell of the rectangle
};

PasteTarget paste_target(const CsvDocument& document, const RangeBounds& sel, const ClipboardRows& rows) {
  const uint64_t visible = document.visible_count();
  const uint64_t columns = document.table.column_count();
  const uint64_t r0 = std::min(std::min(sel.start_row, sel.end_row), visible - 1);
  const uint64_t c0 = std::min(std::min(sel.start_col, sel.end_col), columns - 1);
  const bool single = rows.row_count() == 1 && rows.width() == 1;
  if (single && (sel.start_row != sel.end_row || sel.start_col != sel.end_col)) {
    return {r0, c0, std::min(std::max(sel.start_row, sel.end_row), visible - 1),
            std::min(std::max(sel.start_col, sel.end_col), columns - 1), true};
  }
  // A block keeps the clipboard's size; it never adds columns, and adds rows only without filters.
  uint64_t end_row = r0 + rows.row_count() - 1;
  if (document.view) end_row = std::min(end_row, visible - 1);
  return {r0, c0, end_row, std::min(c0 + rows.width() - 1, columns - 1), single};
}

}  // namespace

PasteOutcome paste_cells(CsvDocument& document, const RangeBounds& selection, std::string_view text) {
  const PasteOutcome nothing{0, selection.start_row, selection.start_col, selection.start_row, selection.start_col};
  const ClipboardRows rows(text);
  Table& table = document.table;
  if (rows.row_count() == 0 || rows.width() == 0 || document.visible_count() == 0 || table.column_count() == 0) {
    return nothing;
  }
  const PasteTarget target = paste_target(document, selection, rows);
  std::vector<HistoryEntry> inserted;
  inserted.reserve(target.end_row < table.row_count() ? 0 : target.end_row + 1 - table.row_count());
  // Rows are appended only without filters (the end lies in the view otherwise), so their view
  // positions are their storage indices; their cells are empty until the paste fills them.
  for (uint64_t row = table.row_count(); row <= target.end_row; ++row) {
    inserted.push_back(HistoryEntry{RowInsert{PackedRow{}, row}});
  }
  std::vector<CellChange> changes;
  // Sized once: a large paste would otherwise copy its growing list of changes again and again.
  changes.reserve((target.end_row - target.start_row + 1) * (target.end_col - target.start_col + 1));
  for (uint64_t p = target.start_row; p <= target.end_row; ++p) {
    const size_t row = document.storage_index(p);
    for (uint64_t c = target.start_col; c <= target.end_col; ++c) {
      const std::string_view value =
          target.single ? rows.cell(0, 0) : rows.cell(p - target.start_row, c - target.start_col);
      const std::string_view old = row < table.row_count() ? table.cell(row, c) : std::string_view{};
      if (old != value) changes.push_back({std::string(old), row, c, std::string(value)});
    }
  }
  if (changes.empty()) return nothing;
  const PasteOutcome outcome{changes.size(), target.start_row, target.start_col, target.end_row, target.end_col};
  record_cells(document, std::move(changes), std::move(inserted));
  return outcome;
}

}  // namespace veldra
