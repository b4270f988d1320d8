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
  uint64_t changes = 0;                  // every record, undo and redo counts one

  bool can_undo() const { return !undo_stack.empty(); }
  bool can_redo() const { return !redo_stack.empty(); }
};

// The one way to add to the history: drops the oldest entry beyond the limit and clears redo.
void record_edit(History& history, HistoryEntry entry);

// Apply an entry's change backwards or forwards. The table is expected in the state the change
// left (undo) or found (redo); any part of the entry that no longer fits it is skipped.
void apply_undo(Table& table, const HistoryEntry& entry);
void apply_redo(Table& table, const HistoryEntry& entry);

// Applies an entry's change to the table and records it: how every editing command changes the
// table, so that an entry always describes exactly the change that was made.
void apply_and_record(History& history, Table& table, HistoryEntry entry);

// Moves the newest entry from one stack to the other, applying it; false when there is none.
bool undo_step(History& history, Table& table);
bool redo_step(History& history, Table& table);

}  // namespace veldra
