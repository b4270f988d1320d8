#include "core/model.hpp"

#include "core/row_bits.hpp"
#include "core/text.hpp"
#include "core/text_scan.hpp"
#include "core/unicode.hpp"

namespace veldra {
namespace {

// Lower-casing ASCII letters never depends on their neighbours, so when the cell's end that is
// compared is plain ASCII and at least as long as the lower-cased operand, folding that end alone
// gives the answer without lower-casing (and copying) the whole cell.
bool starts_with_lowered(std::string_view cell, std::string_view lowered) {
  if (cell.size() >= lowered.size() && is_ascii(cell.substr(0, lowered.size()))) {
    return equals_ignoring_ascii_case(cell.substr(0, lowered.size()), lowered);
  }
  return to_lower_full(cell).starts_with(lowered);
}

bool ends_with_lowered(std::string_view cell, std::string_view lowered) {
  if (cell.size() >= lowered.size() && is_ascii(cell.substr(cell.size() - lowered.size()))) {
    return equals_ignoring_ascii_case(cell.substr(cell.size() - lowered.size()), lowered);
  }
  return to_lower_full(cell).ends_with(lowered);
}

}  // namespace

PreparedFilter::PreparedFilter(const ColumnFilter& filter, size_t column_count)
    : filter_(filter),
      column_exists_(filter.column < column_count),
      contains_(filter.value, CaseMode::Insensitive),
      lowered_value_(filter.op == FilterOp::StartsWith || filter.op == FilterOp::EndsWith ? to_lower_full(filter.value)
                                                                                         : std::string{}) {}

bool PreparedFilter::passes(const ScannedRow& row) const {
  return passes_cell(column_exists_ ? row[filter_.column] : std::string_view{});
}

bool PreparedFilter::passes_cell(std::string_view cell) const {
  switch (filter_.op) {
    case FilterOp::Contains:
      return contains_.contains(cell);
    case FilterOp::Equals:
      return equals_ignoring_ascii_case(cell, filter_.value);
    case FilterOp::StartsWith:
      return starts_with_lowered(cell, lowered_value_);
    case FilterOp::EndsWith:
      return ends_with_lowered(cell, lowered_value_);
    case FilterOp::Empty:
      return is_blank(cell);
    case FilterOp::NotEmpty:
      return !is_blank(cell);
  }
  return false;
}

std::vector<PreparedFilter> prepare_filters(std::span<const ColumnFilter> filters, size_t column_count) {
  std::vector<PreparedFilter> prepared;
  prepared.reserve(filters.size());
  for (const ColumnFilter& filter : filters) prepared.emplace_back(filter, column_count);
  return prepared;
}

bool row_passes(const ScannedRow& row, std::span<const PreparedFilter> filters) {
  for (const PreparedFilter& filter : filters) {
    if (!filter.passes(row)) return false;
  }
  return true;
}

namespace {

// The first "contains" filter on a column of the table: its rows are found by reading the file's
// text in long stretches, much faster than testing its column cell by cell.
std::optional<size_t> text_filter(std::span<const ColumnFilter> filters, size_t column_count) {
  for (size_t i = 0; i < filters.size(); ++i) {
    if (filters[i].op == FilterOp::Contains && filters[i].column < column_count) return i;
  }
  return std::nullopt;
}

}  // namespace

// Runs after every edit while filters exist, so it uses every core.
void CsvDocument::refresh_view() {
  if (filters.empty()) {
    view.reset();
    return;
  }
  const size_t rows = table.row_count();
  const std::optional<size_t> first = text_filter(filters, table.column_count());
  std::vector<ColumnFilter> others;
  for (size_t i = 0; i < filters.size(); ++i) {
    if (i != first) others.push_back(filters[i]);
  }
  // Rows are marked where they stand, so the view lists them in storage order whichever order the
  // scans visit them in.
  RowBits passing = first ? rows_containing(table, filters[*first].value, CaseMode::Insensitive, filters[*first].column)
                          : RowBits(rows);
  if (!first) passing.set_all();
  if (!others.empty()) {
    const std::vector<PreparedFilter> prepared = prepare_filters(others, table.column_count());
    const auto fetch = [&](size_t row) {
      for (const ColumnFilter& filter : others) {
        if (filter.column < table.column_count()) table.prefetch_cell(row, filter.column);
      }
    };
    RowBits failing(rows);
    ScanOrder::of(table, rows, std::identity{}).scan(table, std::identity{}, fetch, [&](size_t, size_t row, const ScannedRow& cells) {
      if (passing.test(row) && !row_passes(cells, prepared)) failing.set(row);
    });
    passing.remove(failing);
  }
  view = passing.ascending();
}

namespace {

void follow_change(CsvDocument& document, const HistoryEntry& entry, uint64_t changes_before) {
  if (document.last_search) {
    document.last_search->follow(document.table, entry, changes_before, document.history.changes);
  }
}

}  // namespace

void CsvDocument::record(HistoryEntry entry) {
  const uint64_t before = history.changes;
  apply_and_record(history, table, std::move(entry));
  follow_change(*this, history.undo_stack.back(), before);
}

bool CsvDocument::undo() {
  const uint64_t before = history.changes;
  if (!undo_step(history, table)) return false;
  follow_change(*this, history.redo_stack.back(), before);
  return true;
}

bool CsvDocument::redo() {
  const uint64_t before = history.changes;
  if (!redo_step(history, table)) return false;
  follow_change(*this, history.undo_stack.back(), before);
  return true;
}

void CsvCache::replace(CsvDocument document) {
  std::optional<CsvDocument> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(document_, std::move(document));
  }
  // The old document (possibly gigabytes) is released after the lock is given back.
}

}  // namespace veldra
