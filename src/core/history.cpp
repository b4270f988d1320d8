#include "core/history.hpp"

#include <algorithm>
#include <bit>

#include "core/mapped_array.hpp"
#include "core/parallel.hpp"
#include "core/text.hpp"

namespace veldra {

// The orders of sorts of big tables are tens of megabytes each: on huge pages they cost a fraction
// of the first-touch faults of the standard allocator's pages. Both cores pack, each a stretch of
// whole groups of 64 entries: a group fills whole words, so no word is written by two threads.
PackedOrder::PackedOrder(std::span<const uint32_t> order, MappedArray<uint64_t> room)
    : words_(std::move(room)), size_(order.size()), bits_(static_cast<unsigned>(std::bit_width(order.size()))) {
  const size_t words = words_for(size_);
  words_.resize(words);
  for_row_parts(words, [&](size_t, size_t begin, size_t end) { std::fill(words_.begin() + begin, words_.begin() + end, 0); });
  const auto group_start = [&](size_t i) { return std::min((i + 63) / 64 * 64, size_); };
  for_row_parts(size_, [&](size_t, size_t begin, size_t end) {
    for (size_t i = group_start(begin); i < group_start(end); ++i) {
      const size_t bit = i * bits_;
      words_[bit / 64] |= uint64_t{order[i]} << (bit % 64);
      if (bit % 64 + bits_ > 64) words_[bit / 64 + 1] |= uint64_t{order[i]} >> (64 - bit % 64);
    }
  });
}

template <size_t kTexts>
void PackedCells<kTexts>::push(uint32_t row, uint32_t col, const std::array<std::string_view, kTexts>& texts) {
  rows_.push_back(row);
  cols_.push_back(col);
  for (const std::string_view text : texts) {
    texts_.append(text);
    ends_.push_back(texts_.size());
  }
}

template <size_t kTexts>
void PackedCells<kTexts>::reserve(size_t cells, size_t text_bytes) {
  rows_.reserve(cells);
  cols_.reserve(cells);
  ends_.reserve(cells * kTexts);
  texts_.reserve(text_bytes);
}

template <size_t kTexts>
void PackedCells<kTexts>::append(const PackedCells& other) {
  const uint64_t offset = texts_.size();
  rows_.insert(rows_.end(), other.rows_.begin(), other.rows_.end());
  cols_.insert(cols_.end(), other.cols_.begin(), other.cols_.end());
  for (const uint64_t end : other.ends_) ends_.push_back(offset + end);
  texts_.append(other.texts_);
}

template class PackedCells<1>;
template class PackedCells<2>;

ReplacedCells::ReplacedCells(std::initializer_list<ReplacedCell> cells) {
  for (const ReplacedCell& cell : cells) push_back(cell);
}

CellChanges::CellChanges(std::initializer_list<CellChange> changes) {
  for (const CellChange& change : changes) push_back(change);
}

namespace {

// Sets the cells of many changes on all cores. `cell_of(i)` answers the (row, column) of change
// i, rows not decreasing with i: each part takes whole rows, made ready first, so no two threads
// write to one row and none hands out row slots.
template <typename CellOf, typename Change>
void change_rows_in_parallel(Table& table, size_t count, CellOf cell_of, Change change) {
  std::vector<std::pair<uint32_t, uint32_t>> cells(count);
  for (size_t i = 0; i < count; ++i) cells[i] = cell_of(i);
  table.prepare_cells(cells);
  const auto row_start = [&](size_t i) {
    while (i > 0 && i < count && cells[i].first == cells[i - 1].first) ++i;
    return i;
  };
  for_row_parts(count, [&](size_t, size_t begin, size_t end) {
    const size_t stop = row_start(end);
    for (size_t i = row_start(begin); i < stop; ++i) change(i);
  });
}

enum class Direction { Backwards, Forwards };

// Applies one entry in one direction; each kind tests its positions against the table first.
struct Apply {
  Table& table;
  Direction direction;

  bool forwards() const { return direction == Direction::Forwards; }
  bool in_range(uint64_t row, uint64_t col) const { return row < table.row_count() && col < table.column_count(); }
  void set_cell(uint64_t row, uint64_t col, std::string_view text) const {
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
    const PackedOrder& order = e.order;
    if (order.size() != table.row_count()) return;
    if (forwards()) return table.permute_rows_by([&](size_t i) { return order[i]; }, std::move(e.room));
    MappedArray<uint32_t> inverse(order.size());
    inverse.resize(order.size());
    for_row_parts(order.size(), [&](size_t, size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) inverse[order[k]] = static_cast<uint32_t>(k);
    });
    table.permute_rows(inverse);
  }
  // The command makes its change through here too, so a redo replaces exactly as it did.
  void operator()(const ReplaceAll& e) const {
    const CaseMode mode = e.case_sensitive ? CaseMode::Sensitive : CaseMode::Insensitive;
    const ReplacedCells& changes = e.changes;
    const auto cell_of = [&](size_t i) { return std::pair(changes[i].row, changes[i].col); };
    change_rows_in_parallel(table, changes.size(), cell_of, [&](size_t i) {
      const ReplacedCell cell = changes[i];
      if (!in_range(cell.row, cell.col)) return;
      if (!forwards()) return table.set_cell(cell.row, cell.col, cell.old_text);
      const std::optional<std::string> text = replace_matches(cell.old_text, e.find, e.replace, mode);
      table.set_cell(cell.row, cell.col, text ? std::string_view(*text) : cell.old_text);
    });
  }
  void operator()(const CellBatch& e) const {
    for (size_t i = 0; i < e.changes.size(); ++i) {
      const CellChange change = e.changes[i];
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

void record_edit(History& history, HistoryEntry entry) {
  push_undo(history, std::move(entry));
  history.redo_stack.clear();
}

}  // namespace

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
