#pragma once
// Finding a needle in many file rows at once. Testing cell after cell costs a lookup of the cell's
// place for every cell, which for a rare text is nearly all of a search's time. Instead the file's
// text is read in long stretches by the matcher's candidate test, and only where a candidate lies
// is it mapped to its row and cell, and that cell matched. A needle is never found across two
// cells: each candidate is matched inside the one cell it starts in.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <functional>
#include <vector>

#include "core/parallel.hpp"
#include "core/row_bits.hpp"
#include "core/scan_order.hpp"
#include "core/table.hpp"
#include "core/text.hpp"
#include "core/work.hpp"

namespace veldra {

class FileTextSearch {
 public:
  // Looks in the cells of the table's columns at `columns` (positions). Views `table` and
  // `matcher`, which must outlive it.
  FileTextSearch(const Table& table, const NeedleMatcher& matcher, std::span<const size_t> columns)
      : rows_(table.file_rows()), matcher_(matcher) {
    for (const size_t col : columns) {
      const uint32_t physical = table.physical_column(col);
      // Columns added since the file was read have no text in it: their cells are empty.
      if (physical < rows_.width) searched_.push_back({physical, static_cast<uint32_t>(col)});
    }
    std::sort(searched_.begin(), searched_.end(), [](const Searched& a, const Searched& b) { return a.physical < b.physical; });
  }

  // Runs found(position, col) for every searched cell of the file rows [first, last) that
  // contains the needle, in the order of the text. position_of(file_row) gives the position the
  // caller knows the row by, or nothing for a row to pass over (one no longer as the file had it).
  template <typename PositionOf, typename Found>
  void find(size_t first, size_t last, PositionOf&& position_of, Found&& found) const {
    const size_t needle = matcher_.size();
    const size_t text_size = rows_.text.size();
    if (needle == 0 || first >= last || text_size < needle) return;
    const size_t stretch_end = last < rows_.row_count() ? rows_.start(last) : text_size;
    // Candidates further on would reach past the text.
    const size_t end = std::min(stretch_end, text_size - needle + 1);
    size_t row = first;
    for (size_t at = rows_.start(first); (at = matcher_.candidate(rows_.text.data(), at, end)) < end;) {
      row = row_holding(at, row, last);
      // Where the rows ahead lie is read from the index, apart from the text: ask for it early.
      if (row + kIndexAhead < last) rows_.prefetch_index(row + kIndexAhead);
      const std::optional<size_t> position = position_of(row);
      at = position ? look_in_row(row, *position, at, found) : row_end(row);
    }
  }

 private:
  static constexpr size_t kIndexAhead = 8;

  // Where the text of the rows after `row` begins.
  size_t row_end(size_t row) const { return row + 1 < rows_.row_count() ? rows_.start(row + 1) : rows_.text.size(); }

  // The last row in [row, last) that starts at or before `at`; `row` does. Candidates mostly lie
  // a few rows apart: the next rows that start by `at` are counted without branches, which could
  // not be predicted here. Only further on do the steps forward grow, and the rows passed are then
  // halved.
  size_t row_holding(size_t at, size_t row, size_t last) const {
    constexpr size_t kNear = 8;
    if (row + kNear < last) {
      size_t started = 0;
      for (size_t k = 1; k <= kNear; ++k) started += rows_.start(row + k) <= at ? 1 : 0;
      if (started < kNear) return row + started;
      row += kNear;
    }
    size_t step = 1;
    while (row + step < last && rows_.start(row + step) <= at) {
      row += step;
      step *= 2;
    }
    size_t high = std::min(last, row + step);  // starts after `at`, or is the end
    while (high - row > 1) {
      const size_t middle = row + (high - row) / 2;
      (rows_.start(middle) <= at ? row : high) = middle;
    }
    return row;
  }

  // Matches the first searched cell of `row` that ends after `at`; answers where to go on. Cells
  // that end before `at` hold no candidate, since candidates are found in text order.
  template <typename Found>
  size_t look_in_row(size_t row, size_t position, size_t at, Found& found) const {
    const char* text = rows_.text.data();
    for (const Searched& searched : searched_) {
      const std::string_view cell = rows_.cell(row, searched.physical);
      // Empty cells padding a short record may lie past the row's text.
      if (cell.empty()) continue;
      const size_t begin = static_cast<size_t>(cell.data() - text);
      const size_t cell_end = begin + cell.size();
      if (cell_end <= at) continue;
      if (matches_from(cell, begin, at)) found(position, size_t{searched.col});
      return cell_end;
    }
    return row_end(row);
  }

  // Whether `cell`, whose text begins at `begin`, holds a match that starts at or after `at`. The
  // candidate at `at` itself is the likeliest match, so it is tried before the search goes on.
  bool matches_from(std::string_view cell, size_t begin, size_t at) const {
    if (at < begin) return matcher_.contains(cell);
    const size_t from = at - begin;
    if (from + matcher_.size() > cell.size()) return false;
    return matcher_.window_matches(cell, from) || matcher_.find(cell, from + 1) != std::string_view::npos;
  }

  const BaseRows& rows_;
  const NeedleMatcher& matcher_;
  struct Searched {
    uint32_t physical = 0;
    uint32_t col = 0;  // its position in the table
  };
  std::vector<Searched> searched_;  // in the order of the text
};

// Some of the file's text, in slices spread over all of it, for a matcher to choose its probes by.
inline std::string text_sample(const BaseRows& rows) {
  constexpr size_t kSlices = 16;
  constexpr size_t kSlice = 4096;
  const size_t size = rows.text.size();
  if (size <= kSlices * kSlice) return std::string(rows.text.data(), size);
  std::string sample;
  sample.reserve(kSlices * kSlice);
  for (size_t s = 0; s < kSlices; ++s) sample.append(rows.text.data() + (size - kSlice) * s / (kSlices - 1), kSlice);
  return sample;
}

// Runs found(row, col) for every cell of the columns at `columns` that contains the needle, on all
// cores and in no particular order: the cells of file rows through their text, the others one by
// one. Reports the rows done as `task`; stops early when `work` is cancelled, which the caller
// then checks.
template <typename Found>
void find_cells(const Table& table, std::string_view needle, CaseMode mode, std::span<const size_t> columns, Work& work,
                std::string_view task, Found&& found) {
  const NeedleMatcher matcher(needle, mode, text_sample(table.file_rows()));
  const FileTextSearch text_search(table, matcher, columns);
  const size_t rows = table.row_count();
  std::atomic<uint64_t> rows_done{0};
  const auto done = [&](size_t count) {
    work.progress(task, rows_done.fetch_add(count, std::memory_order_relaxed) + count, rows);
  };
  const ScanOrder order = ScanOrder::of(table, rows, std::identity{}, VisitOrder::ByFileRow);
  order.scan_runs(
      [&](size_t first, size_t last) {
        if (work.cancelled()) return;
        text_search.find(first, last, [&](size_t file_row) { return order.position_of_file_row(file_row); }, found);
        done(last - first);
      },
      [&](std::span<const uint32_t> others) {
        if (work.cancelled()) return;
        for (const uint32_t row : others) {
          for (const size_t col : columns) {
            if (matcher.contains(table.cell(row, col))) found(row, col);
          }
        }
        done(others.size());
      });
}

// The rows whose cell of column `col` contains the needle. The file's text is read front to back on
// all cores whatever the storage order, marking file rows; each row then takes its file row's mark,
// and rows without one are matched cell by cell. Rows scattered by a sort so cost hardly more than
// rows in the file's order: there is no map from file rows to storage rows to build.
inline RowBits rows_containing(const Table& table, std::string_view needle, CaseMode mode, size_t col) {
  const NeedleMatcher matcher(needle, mode, text_sample(table.file_rows()));
  const size_t columns[] = {col};
  const FileTextSearch text_search(table, matcher, columns);
  RowBits in_file(table.file_row_count());
  in_file.for_parts([&](size_t begin, size_t end) {
    text_search.find(begin, end, [](size_t file_row) { return std::optional<size_t>(file_row); },
                     [&](size_t file_row, size_t) { in_file.mark_own(file_row); });
  });
  // Rows as read need no second pass: their marks are the file rows'.
  const auto file_row_at = [&](size_t row) { return table.file_row(row); };
  if (ScanOrder::in_file_order(table.row_count(), table.file_row_count(), file_row_at)) return in_file;
  RowBits rows(table.row_count());
  rows.mark_where([&](size_t row) {
    const uint32_t file_row = file_row_at(row);
    return file_row == Table::kNoFileRow ? matcher.contains(table.cell(row, col)) : in_file.test(file_row);
  });
  return rows;
}

}  // namespace veldra
