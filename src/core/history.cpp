#include "core/history.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace veldra {
namespace {

enum class Direction { Backwards, Forwards };

// Applies one entry in one direction; each kind tests its positions against the table first.
struct Apply {
  Table& table;
  Direction direction;

  bool forwards() const { return direction == Direction::Forwards; }
  bool in_range(uint64_t row, uint64_t col) const { return row < table.row_count() && col < table.column_count(); }
  void set_cell(uint64_t row, uint64_t col, const std::string& text) const {
    if (in_range(row, col)) table.set_cell(row, col, text);
  }
  void insert_row(uint64_t index, const PackedRow& cells) const {
    table.insert_row(std::min<uint64_t>(index, table.row_count()), cells);
  }
  void remove_row(uint64_t index) const {
    if (index < table.row_count()) table.remove_row(index);
  }
  void attach_column(uint64_t index, const ColumnHandle& column) const {
    table.attach_column(std::min<uint64_t>(index, table.column_count()), column);
  }
  void detach_column(uint64_t index) const {
    if (index < table.column_count()) table.detach_column(index);
  }

  void operator()(const CellEdit& e) const { set_cell(e.row, e.col, forwards() ? e.new_text : e.old_text); }
  void operator()(const HeaderEdit& e) const {
    if (e.col < table.column_count()) table.set_header(e.col, forwards() ? e.new_text : e.old_text);
  }
  void operator()(const RowInsert& e) const { forwards() ? insert_row(e.index, e.cells) : remove_row(e.index); }
  void operator()(const RowDelete& e) const { forwards() ? remove_row(e.index) : insert_row(e.index, e.cells); }
  // A redone column goes back to the end, where it was added.
  void operator()(const ColumnAdd& e) const {
    forwards() ? attach_column(table.column_count(), e.column) : detach_column(e.index);
  }
  void operator()(const ColumnDelete& e) const {
    forwards() ? detach_column(e.index) : attach_column(e.index, e.column);
  }
  void operator()(const ColumnMove& e) const {
    if (e.from >= table.column_count() || e.to >= table.column_count()) return;
    forwards() ? table.move_column(e.from, e.to) : table.move_column(e.to, e.from);
  }
  void operator()(const RowReorder& e) const {
    if (forwards()) return table.permute_rows(e.order);
    std::vector<uint32_t> inverse(e.order.size());
    for (size_t k = 0; k < e.order.size(); ++k) inverse[e.order[k]] = static_cast<uint32_t>(k);
    table.permute_rows(inverse);
  }
  void operator()(const ReplaceAll& e) const {
    const CaseMode mode = e.case_sensitive ? CaseMode::Sensitive : CaseMode::Insensitive;
    for (const ReplacedCell& cell : e.changes) {
      if (!forwards()) {
        set_cell(cell.row, cell.col, cell.old_text);
      } else if (in_range(cell.row, cell.col)) {
        table.set_cell(cell.row, cell.col, replace_matches(cell.old_text, e.find, e.replace, mode).value_or(cell.old_text));
      }
    }
  }
  void operator()(const CellBatch& e) const {
    for (const CellChange& change : e.changes) {
      set_cell(change.row, change.col, forwards() ? change.new_text : change.old_text);
    }
  }
  void operator()(const Group& e) const {
    if (forwards()) {
      for (const HistoryEntry& entry : e.entries) std::visit(*this, entry.change);
    } else {
      // Reverse iterators rather than a reversed view: clang 14 cannot compile views over this
      // recursive type, and the fuzz targets are built with it.
      for (auto it = e.entries.rbegin(); it != e.entries.rend(); ++it) std::visit(*this, it->change);
    }
  }
};

void push_undo(History& history, HistoryEntry entry) {
  while (history.undo_stack.size() >= HISTORY_LIMIT) history.undo_stack.pop_front();
  history.undo_stack.push_back(std::move(entry));
  ++history.changes;
}

}  // namespace

void record_edit(History& history, HistoryEntry entry) {
  push_undo(history, std::move(entry));
  history.redo_stack.clear();
}

void apply_and_record(History& history, Table& table, HistoryEntry entry) {
  apply_redo(table, entry);
  record_edit(history, std::move(entry));
}

void apply_undo(Table& table, const HistoryEntry& entry) { std::visit(Apply{table, Direction::Backwards}, entry.change); }

void apply_redo(Table& table, const HistoryEntry& entry) { std::visit(Apply{table, Direction::Forwards}, entry.change); }

bool undo_step(History& history, Table& table) {
  if (history.undo_stack.empty()) return false;
  HistoryEntry entry = std::move(history.undo_stack.back());
  history.undo_stack.pop_back();
  apply_undo(table, entry);
  history.redo_stack.push_back(std::move(entry));
  ++history.changes;
  return true;
}

bool redo_step(History& history, Table& table) {
  if (history.redo_stack.empty()) return false;
  HistoryEntry entry = std::move(history.redo_stack.back());
  history.redo_stack.pop_back();
  apply_redo(table, entry);
  push_undo(history, std::move(entry));
  return true;
}

}  // namespace veldra
