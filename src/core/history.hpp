#pragma once
// The edit history: every change of cells, headers, rows, columns or row order is one entry that
// can be applied backwards (undo) and forwards (redo). Row numbers are storage indices, column
// numbers positions; every text is an owned copy.
#include <cstdint>
#include <deque>
#include <string>
#include <variant>
#include <vector>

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

struct RowInsert {
  std::vector<std::string> cells;
  uint64_t index = 0;
};

struct RowDelete {
  std::vector<std::string> cells;
  uint64_t index = 0;
};

// Added and deleted columns keep the column itself (its header and its physical cells), which
// holds exactly the texts the column had, without copying a cell.
struct ColumnAdd {
  DetachedColumn column;
  uint64_t index = 0;
};

struct ColumnDelete {
  DetachedColumn column;
  uint64_t index = 0;
};

struct ColumnMove {
  uint64_t from = 0;
  uint64_t to = 0;
};

// After the change, row i holds what was row order[i] before.
struct RowReorder {
  std::vector<uint32_t> order;
};

struct ReplacedCell {
  uint64_t row = 0;
  uint64_t col = 0;
  std::string old_text;
};

struct ReplaceAll {
  std::string find;
  std::string replace;
  bool case_sensitive = false;
  std::vector<ReplacedCell> changes;
};

struct CellChange {
  std::string old_text;
  uint64_t row = 0;
  uint64_t col = 0;
  std::string new_text;
};

struct CellBatch {
  std::vector<CellChange> changes;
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

  bool can_undo() const { return !undo_stack.empty(); }
  bool can_redo() const { return !redo_stack.empty(); }
};

// The one way to add to the history: drops the oldest entry beyond the limit and clears redo.
void record_edit(History& history, HistoryEntry entry);

}  // namespace veldra
