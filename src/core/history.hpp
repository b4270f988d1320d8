#pragma once
// The edit history: every change of cells, headers, rows, columns or row order is one entry that
// can be applied backwards (undo) and forwards (redo). Row numbers are storage indices, column
// numbers positions; every text is an owned copy.
#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/mapped_array.hpp"

#include "core/table.hpp"

namespace veldra {

inline constexpr size_t HISTORY_LIMIT = 50;

struct CellEdit {
  std::string old_text;
  std::string new_text;
  uint64_t row = 0;
  uint64_t col = 0;
};

struct HeaderEdit {
  std::string old_text;
  std::string new_text;
  uint64_t col = 0;
};

// Inserted and deleted rows keep the whole stored row, with the cells of any column deleted
// earlier, so that undoing that deletion later finds them in the restored row too.
struct RowInsert {
  PackedRow cells;
  uint64_t index = 0;
};

struct RowDelete {
  PackedRow cells;
  uint64_t index = 0;
};

// Added and deleted columns keep the column's handle (its header and its physical cells), which
// holds exactly the texts the column had without copying a cell: 50 deleted columns of a
// 10-million-row table cost 50 handles, not 500 million texts.
struct ColumnAdd {
  ColumnHandle column;
  uint64_t index = 0;
};

struct ColumnDelete {
  ColumnHandle column;
  uint64_t index = 0;
};

struct ColumnMove {
  uint64_t from = 0;
  uint64_t to = 0;
};

// A permutation of 0 to n - 1, each entry in as few bits as n needs (23 for 7 million rows
// instead of 32): the history keeps one per sort.
class PackedOrder {
 public:
  PackedOrder() = default;
  // `room`: memory to pack into, used as far as it reaches.
  PackedOrder(std::span<const uint32_t> order, MappedArray<uint64_t> room = {});
  // How many words the order of `count` entries takes.
  static size_t words_for(size_t count) { return (count * std::bit_width(count) + 63) / 64 + 1; }
  PackedOrder(std::initializer_list<uint32_t> order) : PackedOrder(std::span<const uint32_t>(order.begin(), order.size())) {}

  size_t size() const { return size_; }
  uint32_t operator[](size_t i) const {
    const size_t bit = i * bits_;
    uint64_t value = words_[bit / 64] >> (bit % 64);
    if (bit % 64 + bits_ > 64) value |= words_[bit / 64 + 1] << (64 - bit % 64);
    return static_cast<uint32_t>(value & ((uint64_t{1} << bits_) - 1));
  }

 private:
  MappedArray<uint64_t> words_;
  size_t size_ = 0;
  unsigned bits_ = 0;
};

// After the change, row i holds what was row order[i] before.
struct RowReorder {
  PackedOrder order;
  // Pages in memory already that the first application takes for the table's new row order.
  mutable MappedArray<uint32_t> room;
};

// Cells, each with `kTexts` texts, packed into a few flat arrays: a change can reach millions
// of cells, and a record with its own strings per cell would cost several times the texts.
template <size_t kTexts>
class PackedCells {
 public:
  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  size_t text_bytes() const { return texts_.size(); }
  // Sized once: joining the parts of a parallel pass, or a change whose cell count is known.
  void reserve(size_t cells, size_t text_bytes);
  void append(const PackedCells& other);

 protected:
  void push(uint32_t row, uint32_t col, const std::array<std::string_view, kTexts>& texts);
  uint32_t row(size_t i) const { return rows_[i]; }
  uint32_t col(size_t i) const { return cols_[i]; }
  std::string_view text(size_t i, size_t k) const {
    const size_t at = i * kTexts + k;
    const uint64_t begin = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(texts_).substr(begin, ends_[at] - begin);
  }

 private:
  std::vector<uint32_t> rows_;
  std::vector<uint32_t> cols_;
  std::vector<uint64_t> ends_;  // kTexts per cell
  std::string texts_;
};

struct ReplacedCell {
  uint32_t row = 0;
  uint32_t col = 0;
  std::string_view old_text;
};

// The cells a replace-all changed, each with its text from before, in storage order.
class ReplacedCells : public PackedCells<1> {
 public:
  ReplacedCells() = default;
  ReplacedCells(std::initializer_list<ReplacedCell> cells);

  ReplacedCell operator[](size_t i) const { return {row(i), col(i), text(i, 0)}; }
  void push_back(const ReplacedCell& cell) { push(cell.row, cell.col, {cell.old_text}); }
};

struct ReplaceAll {
  std::string find;
  std::string replace;
  bool case_sensitive = false;
  ReplacedCells changes;
};

struct CellChange {
  std::string_view old_text;
  uint32_t row = 0;
  uint32_t col = 0;
  std::string_view new_text;
};

// The cells a cut or paste changed, each with its text before and after.
class CellChanges : public PackedCells<2> {
 public:
  CellChanges() = default;
  CellChanges(std::initializer_list<CellChange> changes);

  CellChange operator[](size_t i) const { return {text(i, 0), row(i), col(i), text(i, 1)}; }
  void push_back(const CellChange& change) { push(change.row, change.col, {change.old_text, change.new_text}); }
};

struct CellBatch {
  CellChanges changes;
};

struct HistoryEntry;

struct Group {
  std::vector<HistoryEntry> entries;
};

struct HistoryEntry {
  std::variant<CellEdit, HeaderEdit, RowInsert, RowDelete, ColumnAdd, ColumnDelete, ColumnMove, RowReorder,
               ReplaceAll, CellBatch, Group>
      change;
};

struct History {
  std::deque<HistoryEntry> undo_stack;  // oldest first
  std::vector<HistoryEntry> redo_stack;  // most recently undone last
  uint64_t changes = 0;                  // every record, undo and redo counts one

  bool can_undo() const { return !undo_stack.empty(); }
  bool can_redo() const { return !redo_stack.empty(); }
};

// Apply an entry's change backwards or forwards. The table is expected in the state the change
// left (undo) or found (redo); any part of the entry that no longer fits it is skipped.
void apply_undo(Table& table, const HistoryEntry& entry);
void apply_redo(Table& table, const HistoryEntry& entry);

// The one way every editing command changes the table: applies the entry's change forwards and
// records it (dropping the oldest entry beyond the limit, clearing redo), so an entry always
// describes exactly the change that was made, and a redo makes it the same way again.
void apply_and_record(History& history, Table& table, HistoryEntry entry);

// Moves the newest entry from one stack to the other, applying it; false when there is none.
bool undo_step(History& history, Table& table);
bool redo_step(History& history, Table& table);

}  // namespace veldra
