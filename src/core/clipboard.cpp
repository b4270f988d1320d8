#include "core/clipboard.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <numeric>

#include "core/history.hpp"
#include "core/parallel.hpp"

namespace veldra {
namespace {

constexpr std::string_view kRowSeparator = "\r\n";
constexpr std::string_view kLineEnds = "\r\n";
// Long passes look at the cancel request and report progress once per this many rows.
constexpr size_t kRowsPerCheck = 4096;

constexpr auto kNeedsQuotes = [] {
  std::array<bool, 256> table{};
  for (const unsigned char c : std::string_view("\t\"\r\n")) table[c] = true;
  return table;
}();

bool needs_quotes(std::string_view field) {
  return std::any_of(field.begin(), field.end(), [](char c) { return kNeedsQuotes[static_cast<unsigned char>(c)]; });
}

size_t tsv_field_size(std::string_view field) {
  if (!needs_quotes(field)) return field.size();
  return field.size() + 2 + static_cast<size_t>(std::count(field.begin(), field.end(), '"'));
}

char* write_tsv_field(char* out, std::string_view field) {
  if (!needs_quotes(field)) return std::copy(field.begin(), field.end(), out);
  *out++ = '"';
  for (const char c : field) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

// The end of the line end at `at`: CR LF, LF or CR.
size_t skip_line_end(std::string_view text, size_t at) {
  return text.substr(at).starts_with(kRowSeparator) ? at + 2 : at + 1;
}

// Progress of one command over several passes and threads: each thread adds the rows it has done
// every few thousand rows, which reports them and tells it whether to go on.
class RowProgress {
 public:
  RowProgress(Work& work, std::string_view task, uint64_t total) : work_(work), task_(task), total_(total) {}

  // False once the work is cancelled.
  bool advance(uint64_t rows) {
    work_.progress(task_, done_.fetch_add(rows, std::memory_order_relaxed) + rows, total_);
    return !work_.cancelled();
  }
  bool cancelled() const { return work_.cancelled(); }

 private:
  Work& work_;
  std::string_view task_;
  uint64_t total_;
  std::atomic<uint64_t> done_{0};
};

// Runs per_row(row) for the range's rows [begin, end); false when it stopped at a cancel.
template <typename PerRow>
bool each_range_row(const CellRange& range, size_t begin, size_t end, RowProgress& progress, PerRow&& per_row) {
  for (size_t i = begin; i < end; i += kRowsPerCheck) {
    const size_t stop = std::min(end, i + kRowsPerCheck);
    for (size_t k = i; k < stop; ++k) per_row(range.rows[k]);
    if (!progress.advance(stop - i)) return false;
  }
  return true;
}

// A line's bytes with the line end after it; a line without bytes is written as "".
size_t line_size(const Table& table, const CellRange& range, uint32_t row) {
  size_t size = range.last_col - range.first_col;  // the TABs
  for (size_t c = range.first_col; c <= range.last_col; ++c) size += tsv_field_size(table.cell(row, c));
  return (size == 0 ? 2 : size) + kRowSeparator.size();
}

char* write_line(const Table& table, const CellRange& range, uint32_t row, char* out) {
  char* const start = out;
  for (size_t c = range.first_col; c <= range.last_col; ++c) {
    if (c > range.first_col) *out++ = '\t';
    out = write_tsv_field(out, table.cell(row, c));
  }
  if (out == start) out = std::copy_n("\"\"", 2, out);  // an empty line would read back as no row
  return std::copy(kRowSeparator.begin(), kRowSeparator.end(), out);
}

// The lines are measured first and then written in place, each part of the rows on its own core,
// so the text is allocated once and never copied: at hundreds of megabytes, touching fresh memory
// costs more than producing the text.
Result<SharedText> lines_text(const Table& table, const CellRange& range, RowProgress& progress) {
  const size_t rows = range.rows.size();
  std::vector<size_t> part_sizes(row_part_count(rows));
  for_row_parts(rows, [&](size_t part, size_t begin, size_t end) {
    each_range_row(range, begin, end, progress, [&](uint32_t row) { part_sizes[part] += line_size(table, range, row); });
  });
  if (progress.cancelled()) return cancelled_error();
  std::vector<size_t> part_starts(part_sizes.size());
  std::exclusive_scan(part_sizes.begin(), part_sizes.end(), part_starts.begin(), size_t{0});
  auto text = std::make_shared<ClipboardText>();
  text->bytes.resize(part_starts.back() + part_sizes.back());
  for_row_parts(rows, [&](size_t part, size_t begin, size_t end) {
    char* out = text->bytes.data() + part_starts[part];
    each_range_row(range, begin, end, progress, [&](uint32_t row) { out = write_line(table, range, row, out); });
  });
  if (progress.cancelled()) return cancelled_error();
  text->bytes.resize(text->bytes.size() - kRowSeparator.size());  // no line end after the last line
  return SharedText(std::move(text));
}

// The range text; the passes over the rows count as two of `passes` in `progress`.
Result<SharedText> range_text(const Table& table, const CellRange& range, RowProgress& progress) {
  if (range.rows.size() == 1 && range.first_col == range.last_col) {
    return ClipboardText::copy_of(table.cell(range.rows[0], range.first_col));
  }
  if (range.rows.empty()) return ClipboardText::copy_of({});
  return lines_text(table, range, progress);
}

// Applies and records the changes as one entry and refreshes the view; `inserted` are rows the
// change appends first, applied and recorded before the cells.
void record_cells(CsvDocument& document, CellChanges changes, std::vector<HistoryEntry> inserted) {
  HistoryEntry entry{CellBatch{std::move(changes)}};
  if (!inserted.empty()) {
    inserted.push_back(std::move(entry));
    entry = HistoryEntry{Group{std::move(inserted)}};
  }
  document.record(std::move(entry));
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
  const uint64_t begin = std::min(std::min(bounds.start_row, bounds.end_row), end);
  range.rows.reserve(end - begin);
  for (uint64_t p = begin; p < end; ++p) range.rows.push_back(static_cast<uint32_t>(document.storage_index(p)));
  return range;
}

Result<SharedText> range_text(const Table& table, const CellRange& range, Work& work) {
  RowProgress progress(work, "copy", 2 * range.rows.size());
  return range_text(table, range, progress);
}

Result<ClipboardRows> ClipboardRows::read(std::string_view text, Work& work) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  ClipboardRows rows;
  rows.text_.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    if (kLineEnds.find(text[at]) != std::string_view::npos) {  // an empty line adds no row
      at = skip_line_end(text, at);
      continue;
    }
    at = rows.read_cell(text, at);
    while (at < text.size() && text[at] == '\t') at = rows.read_cell(text, at + 1);
    rows.end_row();
    if (at < text.size()) at = skip_line_end(text, at);
    if (rows.row_count() % kRowsPerCheck == 0) {
      // Reading is the first half of a paste's work, measured in bytes of the text.
      work.progress("paste", at, 2 * text.size());
      if (work.cancelled()) return cancelled_error();
    }
  }
  return rows;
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

Result<bool> cut_cells(CsvDocument& document, const RangeBounds& bounds, Work& work, const TextTaker& take) {
  const CellRange range = cell_range(document, bounds);
  // Writing the text takes two passes over the rows, noting the changes a third.
  RowProgress progress(work, "cut", 3 * range.rows.size());
  Result<SharedText> text = range_text(document.table, range, progress);
  if (!text) return std::move(text).take_error();
  CellChanges changes;
  // At most every cell of the range, with at most the range's text.
  changes.reserve(range.rows.size() * (range.last_col - range.first_col + 1), (*text)->bytes.size());
  const bool complete = each_range_row(range, 0, range.rows.size(), progress, [&](uint32_t row) {
    for (auto c = static_cast<uint32_t>(range.first_col); c <= range.last_col; ++c) {
      const std::string_view cell = document.table.cell(row, c);
      if (!cell.empty()) changes.push_back({cell, row, c, {}});
    }
  });
  if (!complete) return cancelled_error();
  if (Status taken = take(std::move(*text)); !taken) return std::move(taken).take_error();
  if (changes.empty()) return false;
  record_cells(document, std::move(changes), {});
  return true;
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

namespace {

// The changes of a paste, noted before anything changes so that a cancel leaves nothing behind.
// Rows below the last one are the rows the paste will append: all their cells are empty.
Result<CellChanges> paste_changes(const CsvDocument& document, const PasteTarget& target, const ClipboardRows& rows,
                                  size_t text_size, Work& work) {
  const Table& table = document.table;
  CellChanges changes;
  // Sized once: a large paste would otherwise copy its growing list of changes again and again.
  changes.reserve((target.end_row - target.start_row + 1) * (target.end_col - target.start_col + 1), text_size);
  const uint64_t height = target.end_row - target.start_row + 1;
  for (uint64_t p = target.start_row; p <= target.end_row; ++p) {
    const bool appended = p >= table.row_count();
    const auto row = static_cast<uint32_t>(appended ? p : document.storage_index(p));
    for (auto c = static_cast<uint32_t>(target.start_col); c <= target.end_col; ++c) {
      const std::string_view value =
          target.single ? rows.cell(0, 0) : rows.cell(p - target.start_row, c - target.start_col);
      const std::string_view old = appended ? std::string_view() : table.cell(row, c);
      if (old != value) changes.push_back({old, row, c, value});
    }
    if (const uint64_t done = p - target.start_row + 1; done % kRowsPerCheck == 0) {
      // The second half of a paste's work, after reading the text.
      work.progress("paste", text_size + text_size * done / height, 2 * text_size);
      if (work.cancelled()) return cancelled_error();
    }
  }
  return changes;
}

}  // namespace

Result<PasteOutcome> paste_cells(CsvDocument& document, const RangeBounds& selection, std::string_view text,
                                 Work& work) {
  const PasteOutcome nothing{0, selection.start_row, selection.start_col, selection.start_row, selection.start_col};
  const Result<ClipboardRows> rows = ClipboardRows::read(text, work);
  if (!rows) return Error{rows.error()};
  Table& table = document.table;
  if (rows->row_count() == 0 || rows->width() == 0 || document.visible_count() == 0 || table.column_count() == 0) {
    return nothing;
  }
  const PasteTarget target = paste_target(document, selection, *rows);
  Result<CellChanges> changes = paste_changes(document, target, *rows, text.size(), work);
  if (!changes) return std::move(changes).take_error();
  if (changes->empty()) return nothing;
  std::vector<HistoryEntry> inserted;
  inserted.reserve(target.end_row < table.row_count() ? 0 : target.end_row + 1 - table.row_count());
  // Rows are appended only without filters (the end lies in the view otherwise), so their view
  // positions are their storage indices; their cells are empty until the paste fills them.
  for (uint64_t row = table.row_count(); row <= target.end_row; ++row) {
    inserted.push_back(HistoryEntry{RowInsert{PackedRow{}, row}});
  }
  const PasteOutcome outcome{changes->size(), target.start_row, target.start_col, target.end_row, target.end_col};
  record_cells(document, std::move(*changes), std::move(inserted));
  return outcome;
}

}  // namespace veldra
