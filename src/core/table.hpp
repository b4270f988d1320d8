#pragma once
// The table's cells. Rows read from a file stay in the file's own text (one buffer plus a compact
// index), so a gigabyte file costs little more than its size. A file row with one changed cell
// keeps pointing into that text and holds just the new cell (a replace-all touches one cell in
// millions of rows); rows with more changes, inserted or duplicated rows are kept as small packed
// rows of their own. A row in storage order is a 32-bit id,
// so sorting and moving rows moves ids, not text. Columns are addressed through a map from
// position to physical column, so deleting, restoring and moving a column never touches a cell.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mapped_array.hpp"
#include "core/prefetch.hpp"
#include "core/row_order.hpp"

namespace veldra {

// The rows of a file as parsed: every row has `width` cells. Cell c of a row spans
// [c == 0 ? 0 : end(c-1) + 1, end(c)) from the row's start in `text`. The ends take two bytes
// each, half of what four would cost, which is a large part of a big table's memory; the rare row
// whose cells end past that range keeps them in a side table instead, and its start is marked.
struct BaseRows {
  static constexpr uint32_t kNarrowEndLimit = 0xFFFF;  // the largest end two bytes hold
  static constexpr uint64_t kWide = uint64_t{1} << 63;  // in a row start: the row's ends are wide

  MappedArray<char> text;
  MappedArray<uint64_t> row_starts;  // with kWide set on wide rows
  MappedArray<uint16_t> cell_ends;   // `width` per row; unused for wide rows
  std::vector<uint32_t> wide_rows;   // the wide rows, ascending
  std::vector<uint32_t> wide_ends;   // `width` per wide row, in the order of wide_rows
  std::vector<bool> quoted;  // per row: a field was quoted, so its text no longer holds the commas
  size_t width = 0;

  size_t row_count() const { return row_starts.size(); }
  uint64_t start(size_t row) const { return row_starts[row] & ~kWide; }
  std::string_view cell(size_t row, size_t col) const {
    const uint64_t start = row_starts[row];
    if (start & kWide) [[unlikely]] return cell_at(wide_row_ends(row), start & ~kWide, col);
    return cell_at(cell_ends.data() + row * width, start, col);
  }
  void prefetch_index(size_t row) const {
    prefetch(row_starts.data() + row);
    prefetch(cell_ends.data() + row * width);
  }
  // Asks for the cache lines of a row's text up to the next row, a long row's first few only.
  void prefetch_text(size_t row) const {
    constexpr uintptr_t kLine = 64;
    constexpr uintptr_t kMostLines = 8;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(text.data() + start(row)) & ~(kLine - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(text.data() + (row + 1 < row_count() ? start(row + 1) : text.size()));
    for (uintptr_t line = begin; line < end && line < begin + kMostLines * kLine; line += kLine) {
      prefetch(reinterpret_cast<const char*>(line));
    }
  }

 private:
  template <typename End>
  std::string_view cell_at(const End* ends, uint64_t start, size_t col) const {
    const uint32_t begin = col == 0 ? 0 : ends[col - 1] + 1u;
    return {text.data() + start + begin, ends[col] - begin};
  }
  // Pure: a scan's loop may keep what it has read across the call.
  [[gnu::pure]] const uint32_t* wide_row_ends(size_t row) const;
};

// A row still exactly as the file had it, without quoted fields: `text` holds its cells up to the
// last non-empty one, separated by commas.
struct FileRowText {
  std::string_view text;
  size_t width;           // all cells, the trailing empty ones included
  std::string_view tail;  // the file's text after `text` up to the next row: empty cells, line end
};

// One row held on its own: the texts of its physical columns back to back. Cells beyond the end
// read as empty.
class PackedRow {
 public:
  PackedRow() = default;
  std::string_view cell(size_t physical) const;
  size_t size() const { return ends_.size(); }
  void set(size_t physical, std::string_view text);
  void append(std::string_view text);
  void reserve(size_t cells, size_t bytes) {
    ends_.reserve(cells);
    text_.reserve(bytes);
  }

 private:
  std::string text_;
  std::vector<uint32_t> ends_;
};

// A file row with the text of one physical column replaced.
struct PatchedRow {
  uint32_t base = 0;
  uint32_t physical = 0;
  std::string text;
};

// A column by identity: its header and the physical cells behind it. A handle taken from the
// table before the column is detached puts it back exactly as it was.
struct ColumnHandle {
  std::string header;
  uint32_t physical = 0;
};

// The spreadsheet-style letter name of a 1-based column position: A to Z, AA to ZZ, AAA, ...
std::string column_letter_name(uint64_t position);

class Table {
 public:
  // A table of `rows` rows whose cells are all empty.
  Table(std::vector<std::string> headers, size_t rows);
  // The rows read from a file; every base row must have headers.size() cells.
  Table(std::vector<std::string> headers, BaseRows base);

  size_t row_count() const { return order_.size(); }
  size_t column_count() const { return headers_.size(); }
  const std::vector<std::string>& headers() const { return headers_; }
  void set_header(size_t col, std::string text) { headers_[col] = std::move(text); }

  // `row` is a storage index and `col` a column position; both must be in range.
  std::string_view cell(size_t row, size_t col) const {
    const uint32_t id = order_[row];
    const uint32_t physical = columns_[col];
    if (id & kPacked) return packed_[id & kSlot].cell(physical);
    if (id & kPatched) return patched_cell(patched_[id & kSlot], physical);
    return base_cell(id, physical);
  }
  void set_cell(size_t row, size_t col, std::string_view text);
  // The file row a row still is unchanged, or kNoFileRow for a row changed or held on its own. Its
  // cells can then be read by file row, which lets a scan read the file's text front to back.
  static constexpr uint32_t kNoFileRow = 0xFFFF'FFFFu;
  uint32_t file_row(size_t row) const {
    const uint32_t id = order_[row];
    return id & (kPacked | kPatched) ? kNoFileRow : id;
  }
  std::string_view file_cell(uint32_t file_row, size_t col) const { return base_cell(file_row, columns_[col]); }
  size_t file_row_count() const { return base_.row_count(); }
  // The file's rows as read, for scans that read their text in long stretches rather than cell by
  // cell, and the physical column behind a column position, to map what they find back.
  const BaseRows& file_rows() const { return base_; }
  uint32_t physical_column(size_t col) const { return columns_[col]; }
  // Ask the memory system for a row's parts before they are read: after a sort, storage order
  // visits rows scattered over the whole file, and a scan that waits for memory row by row runs
  // several times slower than one that asks some rows ahead. Where a row's text lies is known
  // only once its index is loaded, so scans call prefetch_index further ahead than the others
  // (see read_ahead).
  void prefetch_index(size_t row) const {
    const uint32_t id = order_[row];
    if (id & (kPacked | kPatched)) return;
    base_.prefetch_index(id);
  }
  // A file row's whole text, for work that reads all of it; prefetch_index well before.
  void prefetch_row_text(size_t row) const {
    const uint32_t id = order_[row];
    if (id & (kPacked | kPatched)) return;
    base_.prefetch_text(id);
  }
  void prefetch_cell(size_t row, size_t col) const {
    const uint32_t id = order_[row];
    const uint32_t physical = columns_[col];
    if (id & (kPacked | kPatched) || physical >= base_.width) return;
    prefetch(base_.cell(id, physical).data());
  }
  // Readies cells for set_cell calls made by several threads at once, each row by one thread
  // only: afterwards setting them allocates no row slot. `cells` are (storage index, column
  // position) pairs sorted by row. Rows that change in several columns are copied out of the
  // file's text on all cores, which a large replace would otherwise do one by one.
  void prepare_cells(std::span<const std::pair<uint32_t, uint32_t>> cells);
  std::vector<std::string> copy_row(size_t row) const;
  // The row as the file's own text when it is unchanged, unquoted and the columns are the file's
  // in the file's order, so saving can copy it whole.
  std::optional<FileRowText> unquoted_file_row(size_t row) const;

  // The whole row as stored, also the cells of columns taken out, so that putting it back with
  // insert_row restores it exactly even after such a column comes back.
  PackedRow stored_row(size_t row) const;
  // Inserts a row at `index` (<= row_count()); an empty PackedRow is a row of empty cells.
  void insert_row(size_t index, PackedRow row);
  void remove_row(size_t index);
  // Row i becomes what was row order[i]; `order` must be a permutation of the storage indices.
  void permute_rows(std::span<const uint32_t> order);
  // The same with order[i] answered by order_of(i); the new order is made in `room` as far as it
  // reaches.
  template <typename OrderOf>
  void permute_rows_by(const OrderOf& order_of, MappedArray<uint32_t> room = {}) {
    order_.permute_by(order_of, std::move(room));
  }

  // A new column of empty cells, not yet in the table.
  ColumnHandle new_column(std::string header);
  ColumnHandle column(size_t col) const { return {headers_[col], columns_[col]}; }
  void attach_column(size_t col, ColumnHandle column);
  void detach_column(size_t col);
  // Takes column `from` out and inserts it at `to` of the shortened list.
  void move_column(size_t from, size_t to);

 private:
  // A row id is a file row's index, or a slot of packed_ or patched_ marked by its top bits; so
  // a file has at most 2^30 rows.
  static constexpr uint32_t kPacked = 0x8000'0000u;
  static constexpr uint32_t kPatched = 0x4000'0000u;
  static constexpr uint32_t kSlot = 0x3FFF'FFFFu;

  std::string_view base_cell(uint32_t id, uint32_t physical) const {
    return physical < base_.width ? base_.cell(id, physical) : std::string_view{};
  }
  std::string_view patched_cell(const PatchedRow& row, uint32_t physical) const {
    return physical == row.physical ? std::string_view(row.text) : base_cell(row.base, physical);
  }
  PackedRow packed_copy(uint32_t id) const;
  uint32_t pack(uint32_t id);
  uint32_t new_packed_row(PackedRow row);
  uint32_t new_patched_row(PatchedRow row);
  void release(uint32_t id);

  std::vector<std::string> headers_;
  std::vector<uint32_t> columns_;  // position -> physical column
  uint32_t physical_count_ = 0;    // physical columns ever created
  BaseRows base_;
  RowOrder order_;  // storage index -> row id
  std::vector<PackedRow> packed_;
  std::vector<uint32_t> free_packed_;
  std::vector<PatchedRow> patched_;
  std::vector<uint32_t> free_patched_;
};

}  // namespace veldra

namespace veldra {

// Reads ahead of a scan that visits rows row_at(0) to row_at(count - 1) and is now at `i`:
// fetch(row) asks for the texts it will read kNear rows ahead, prefetch_index for where they lie
// kFar rows ahead. Work that reads more of each row asks further ahead.
template <size_t kNear = 8, size_t kFar = 16, typename RowAt, typename Fetch>
void read_ahead(const Table& table, size_t i, size_t count, RowAt&& row_at, Fetch&& fetch) {
  if (i + kFar < count) table.prefetch_index(row_at(i + kFar));
  if (i + kNear < count) fetch(row_at(i + kNear));
}

// One row of a table as an indexable list of cells, for code written against lists of texts.
struct RowView {
  const Table& table;
  size_t row;
  size_t size() const { return table.column_count(); }
  std::string_view operator[](size_t col) const { return table.cell(row, col); }
};

}  // namespace veldra
