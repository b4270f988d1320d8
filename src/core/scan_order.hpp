#pragma once
// The order in which a scan over many rows visits them. The cells of a row read from a file lie in
// the file's text at its file row; after a sort by a column unrelated to the file's order, storage
// order jumps across the whole text, and every row costs misses in the caches and the address
// translation (a scan of a gigabyte table ran ten times slower). Such scans visit the rows by file
// row instead, read their cells by it, and put what they find in place by position, so that their
// result does not depend on the order of the visit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/mapped_array.hpp"
#include "core/parallel.hpp"
#include "core/prefetch.hpp"
#include "core/table.hpp"

namespace veldra {

// The cells of the row a scan visits.
class ScannedRow {
 public:
  ScannedRow(const Table& table, size_t row, uint32_t file_row, size_t step)
      : table_(table), row_(row), file_row_(file_row), step_(step) {}
  // `col` must be a column of the table.
  std::string_view operator[](size_t col) const {
    return file_row_ == Table::kNoFileRow ? table_.cell(row_, col) : table_.file_cell(file_row_, col);
  }
  // The scan's step that visits the row (see ScanOrder::position_at).
  size_t step() const { return step_; }

 private:
  const Table& table_;
  size_t row_;
  uint32_t file_row_;
  size_t step_;
};

// Whether a scan may keep the positions' own order when that runs mostly forward through the
// text, or always goes by file row (scans that read the text in long stretches, which need to know
// the position of every file row).
enum class VisitOrder { Fastest, ByFileRow };

class ScanOrder {
 public:
  // The order of a scan over positions 0 to count - 1 whose position p is row row_at(p): by file
  // row, then the rows without one; or the positions' own order when that already runs mostly
  // forward through the text and `visit` allows it.
  template <typename RowAt>
  static ScanOrder of(const Table& table, size_t count, RowAt&& row_at, VisitOrder visit = VisitOrder::Fastest);

  // Runs visit(part, position, row) for every position, row being a ScannedRow, in parts on all
  // cores. A scan in the positions' own order reads ahead: fetch(row) asks for the cells that
  // visit will read. A scan by file row visits the positions scattered: ahead(position) is told a
  // position some steps before visit, so that what visit writes there can be fetched in time.
  bool by_file_row() const { return by_file_row_; }
  // How many steps scan() takes: at least one per position. Its parts, numbered from 0, take the
  // steps from row_part_begin(steps(), part) on.
  size_t steps() const { return by_file_row_ ? file_rows_ + rest_.size() : count_; }
  size_t part_count() const { return row_part_count(steps()); }

  template <typename RowAt, typename Fetch, typename Visit, typename Ahead = void (*)(size_t)>
  void scan(const Table& table, RowAt&& row_at, Fetch&& fetch, Visit&& visit,
            Ahead&& ahead = [](size_t) {}) const;

  // The position that step `step` of scan() visits, for a step that visits one.
  size_t position_at(size_t step) const {
    if (!by_file_row_ || in_file_order_) return step;
    return step < file_rows_ ? at_file_row_[step] - 1 : rest_[step - file_rows_];
  }

  // For an order by file row: the position visiting `file_row`, or nothing.
  std::optional<size_t> position_of_file_row(size_t file_row) const {
    if (in_file_order_) return file_row;
    const uint32_t position = at_file_row_[file_row];
    return position == 0 ? std::nullopt : std::optional<size_t>(position - 1);
  }

  // For an order by file row, in parts on all cores and in runs of at most kRunRows:
  // file_rows(first, last) for runs of file rows, whose positions position_of_file_row tells, and
  // others(positions) for runs of the positions whose rows have no file row.
  static constexpr size_t kRunRows = 1 << 14;
  // How many steps ahead of a scattered write its line is asked for: enough to cover a miss.
  static constexpr size_t kWriteAhead = 16;
  template <typename FileRows, typename Others>
  void scan_runs(FileRows&& file_rows, Others&& others) const;

  // Whether position p visits file row p for all `count` positions and all `file_rows` file rows:
  // the rows are as read, in the file's order.
  template <typename FileRowAt>
  static bool in_file_order(size_t count, size_t file_rows, FileRowAt&& file_row_at);

  // Whether positions 0 to count - 1, visiting file rows file_row_at(p), run mostly forward through
  // the text, so that a scan in their own order reads it nearly front to back.
  template <typename FileRowAt>
  static bool mostly_forward(size_t count, FileRowAt&& file_row_at);

 private:
  size_t count_ = 0;
  size_t file_rows_ = 0;
  bool by_file_row_ = false;
  // Position p visits file row p, for every file row: the rows are as read, in the file's order.
  // at_file_row_ then stays empty.
  bool in_file_order_ = false;
  MappedArray<uint32_t> at_file_row_;  // per file row: the position visiting it plus one, or 0
  std::vector<uint32_t> rest_;         // the positions of rows without a file row
};

template <typename RowAt>
ScanOrder ScanOrder::of(const Table& table, size_t count, RowAt&& row_at, VisitOrder visit) {
  ScanOrder order;
  order.count_ = count;
  const auto file_row_at = [&](size_t position) { return table.file_row(row_at(position)); };
  if (visit == VisitOrder::Fastest && mostly_forward(count, file_row_at)) return order;
  order.by_file_row_ = true;
  order.file_rows_ = table.file_row_count();
  if (in_file_order(count, order.file_rows_, file_row_at)) {
    order.in_file_order_ = true;
    return order;
  }
  // A table holds every file row at most once, so the parts never write the same entry. The
  // array's fresh pages read as zero.
  order.at_file_row_.resize(order.file_rows_);
  order.rest_ = collect_rows<uint32_t>(count, [&](size_t begin, size_t end, std::vector<uint32_t>& rest) {
    for (size_t position = begin; position < end; ++position) {
      if (position + kWriteAhead < end) {
        const uint32_t ahead = file_row_at(position + kWriteAhead);
        if (ahead != Table::kNoFileRow) prefetch_for_write(&order.at_file_row_[ahead]);
      }
      const uint32_t file_row = file_row_at(position);
      if (file_row == Table::kNoFileRow) {
        rest.push_back(static_cast<uint32_t>(position));
      } else {
        order.at_file_row_[file_row] = static_cast<uint32_t>(position + 1);
      }
    }
  });
  return order;
}

// Judged on an even sample of neighbouring positions: in file order, also through a filter, no step
// goes back; after a sort by an unrelated column about half do. Rows without a file row count as
// going forward, since visiting them in another order gains nothing.
template <typename FileRowAt>
bool ScanOrder::mostly_forward(size_t count, FileRowAt&& file_row_at) {
  constexpr size_t kSamples = 1024;
  if (count < kRowsPerPart) return true;
  size_t backward = 0;
  for (size_t s = 0; s < kSamples; ++s) {
    const size_t position = (count - 1) * s / kSamples;
    const uint32_t here = file_row_at(position);
    const uint32_t next = file_row_at(position + 1);
    backward += here != Table::kNoFileRow && next != Table::kNoFileRow && next < here ? 1 : 0;
  }
  return backward <= kSamples / 8;
}

template <typename FileRowAt>
bool ScanOrder::in_file_order(size_t count, size_t file_rows, FileRowAt&& file_row_at) {
  return count == file_rows && maps_each_index_to_itself(count, file_row_at);
}

template <typename RowAt, typename Fetch, typename Visit, typename Ahead>
void ScanOrder::scan(const Table& table, RowAt&& row_at, Fetch&& fetch, Visit&& visit, Ahead&& ahead) const {
  if (!by_file_row_) {
    for_row_parts(count_, [&](size_t part, size_t begin, size_t end) {
      for (size_t position = begin; position < end; ++position) {
        read_ahead(table, position, end, row_at, fetch);
        visit(part, position, ScannedRow(table, row_at(position), Table::kNoFileRow, position));
      }
    });
    return;
  }
  // File rows first, then the rest; the text is read front to back, so the processor's own
  // read-ahead serves.
  for_row_parts(steps(), [&](size_t part, size_t begin, size_t end) {
    const size_t scattered_end = in_file_order_ ? 0 : std::min(end, file_rows_);
    for (size_t i = begin; i < end; ++i) {
      if (i + kWriteAhead < scattered_end) {
        if (const std::optional<size_t> position = position_of_file_row(i + kWriteAhead)) ahead(*position);
      }
      if (i >= file_rows_) {
        const size_t position = rest_[i - file_rows_];
        visit(part, position, ScannedRow(table, row_at(position), Table::kNoFileRow, i));
      } else if (const std::optional<size_t> position = position_of_file_row(i)) {
        visit(part, *position, ScannedRow(table, 0, static_cast<uint32_t>(i), i));
      }
    }
  });
}

template <typename FileRows, typename Others>
void ScanOrder::scan_runs(FileRows&& file_rows, Others&& others) const {
  for_row_parts(steps(), [&](size_t, size_t begin, size_t end) {
    for (size_t run = begin; run < end; run += std::min(kRunRows, end - run)) {
      const size_t run_end = std::min(end, run + kRunRows);
      if (run < file_rows_) file_rows(run, std::min(run_end, file_rows_));
      if (run_end > file_rows_) {
        const size_t from = std::max(run, file_rows_) - file_rows_;
        others(std::span<const uint32_t>(rest_).subspan(from, run_end - file_rows_ - from));
      }
    }
  });
}

}  // namespace veldra
