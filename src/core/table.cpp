#include "core/table.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/parallel.hpp"

namespace veldra {

std::string_view PackedRow::cell(size_t physical) const {
  if (physical >= ends_.size()) return {};
  const uint32_t begin = physical == 0 ? 0 : ends_[physical - 1];
  return std::string_view(text_).substr(begin, ends_[physical] - begin);
}

void PackedRow::append(std::string_view text) {
  text_.append(text);
  ends_.push_back(static_cast<uint32_t>(text_.size()));
}

void PackedRow::set(size_t physical, std::string_view text) {
  while (ends_.size() <= physical) ends_.push_back(static_cast<uint32_t>(text_.size()));
  const uint32_t begin = physical == 0 ? 0 : ends_[physical - 1];
  const uint32_t old_length = ends_[physical] - begin;
  text_.replace(begin, old_length, text);
  const int64_t delta = static_cast<int64_t>(text.size()) - old_length;
  for (size_t i = physical; i < ends_.size(); ++i) ends_[i] = static_cast<uint32_t>(ends_[i] + delta);
}

const uint32_t* BaseRows::wide_row_ends(size_t row) const {
  const auto slot = std::lower_bound(wide_rows.begin(), wide_rows.end(), static_cast<uint32_t>(row));
  return wide_ends.data() + static_cast<size_t>(slot - wide_rows.begin()) * width;
}

namespace {

std::vector<uint32_t> identity(size_t n) {
  std::vector<uint32_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint32_t>(i);
  return v;
}

}  // namespace

Table::Table(std::vector<std::string> headers, size_t rows)
    : headers_(std::move(headers)),
      columns_(identity(headers_.size())),
      physical_count_(static_cast<uint32_t>(headers_.size())) {
  for (size_t i = 0; i < rows; ++i) order_.push_back(new_packed_row(PackedRow{}));
}

Table::Table(std::vector<std::string> headers, BaseRows base)
    : headers_(std::move(headers)),
      columns_(identity(headers_.size())),
      physical_count_(static_cast<uint32_t>(headers_.size())),
      base_(std::move(base)),
      order_(RowOrder::identity(base_.row_count())) {}

namespace {

// Puts the row in a freed slot of `rows` when there is one, else at the end; answers its id.
template <typename Row>
uint32_t place_row(std::vector<Row>& rows, std::vector<uint32_t>& free_slots, Row row, uint32_t kind) {
  if (!free_slots.empty()) {
    const uint32_t slot = free_slots.back();
    free_slots.pop_back();
    rows[slot] = std::move(row);
    return slot | kind;
  }
  rows.push_back(std::move(row));
  return static_cast<uint32_t>(rows.size() - 1) | kind;
}

}  // namespace

uint32_t Table::new_packed_row(PackedRow row) { return place_row(packed_, free_packed_, std::move(row), kPacked); }

uint32_t Table::new_patched_row(PatchedRow row) { return place_row(patched_, free_patched_, std::move(row), kPatched); }

void Table::release(uint32_t id) {
  if (id & kPacked) {
    packed_[id & kSlot] = PackedRow{};
    free_packed_.push_back(id & kSlot);
  } else if (id & kPatched) {
    patched_[id & kSlot] = PatchedRow{};
    free_patched_.push_back(id & kSlot);
  }  // file rows stay in the file's buffer
}

// Every physical column is copied, also detached ones, so that restoring a deleted column finds
// its cells.
PackedRow Table::packed_copy(uint32_t id) const {
  if (id & kPacked) return packed_[id & kSlot];
  const PatchedRow* patch = id & kPatched ? &patched_[id & kSlot] : nullptr;
  const uint32_t base = patch ? patch->base : id;
  // Sized first: growing cell by cell would allocate several times per row.
  size_t bytes = patch ? patch->text.size() : 0;
  for (uint32_t p = 0; p < base_.width; ++p) bytes += base_.cell(base, p).size();
  PackedRow row;
  row.reserve(std::max<size_t>(base_.width, patch ? patch->physical + 1 : 0), bytes);
  for (uint32_t p = 0; p < base_.width; ++p) row.append(base_.cell(base, p));
  if (patch) row.set(patch->physical, patch->text);
  return row;
}

// A row is copied into a packed row before its first change of a second column.
uint32_t Table::pack(uint32_t id) {
  if (id & kPacked) return id;
  const uint32_t packed = new_packed_row(packed_copy(id));
  release(id);
  return packed;
}

void Table::set_cell(size_t row, size_t col, std::string_view text) {
  uint32_t& id = order_[row];
  const uint32_t physical = columns_[col];
  if (!(id & (kPacked | kPatched))) {
    id = new_patched_row({id, physical, std::string(text)});
    return;
  }
  if (id & kPatched) {
    PatchedRow& patched = patched_[id & kSlot];
    if (patched.physical == physical) {
      patched.text.assign(text);
      return;
    }
    id = pack(id);
  }
  packed_[id & kSlot].set(physical, text);
}

void Table::prepare_cells(std::span<const std::pair<uint32_t, uint32_t>> cells) {
  // Slots are handed out in order first; the copies, the costly part, then fill them in parallel.
  // A row that leaves a patched slot frees it only once its copy is made.
  std::vector<std::pair<uint32_t, uint32_t>> fills;  // (new id, id of the row's text so far)
  std::vector<uint32_t> left;
  for (size_t i = 0; i < cells.size();) {
    const uint32_t row = cells[i].first;
    std::optional<uint32_t> physical;  // the one column changed, if only one
    bool several = false;
    for (; i < cells.size() && cells[i].first == row; ++i) {
      if (cells[i].second >= columns_.size()) continue;
      const uint32_t p = columns_[cells[i].second];
      several = several || (physical && *physical != p);
      physical = p;
    }
    if (row >= order_.size() || !physical) continue;
    uint32_t& id = order_[row];
    if (id & kPacked) continue;
    if ((id & kPatched) && !several && patched_[id & kSlot].physical == *physical) continue;
    const uint32_t former = id;
    id = several || (id & kPatched) ? new_packed_row(PackedRow{}) : new_patched_row({id, *physical, {}});
    fills.emplace_back(id, former);
    if (former & kPatched) left.push_back(former);
  }
  for_row_parts(fills.size(), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const auto [id, former] = fills[i];
      if (id & kPacked) {
        packed_[id & kSlot] = packed_copy(former);
      } else {
        PatchedRow& patched = patched_[id & kSlot];
        patched.text = base_cell(former, patched.physical);
      }
    }
  });
  for (const uint32_t id : left) release(id);
}

std::optional<FileRowText> Table::unquoted_file_row(size_t row) const {
  const uint32_t id = order_[row];
  if ((id & (kPacked | kPatched)) || base_.quoted[id] || columns_.size() != base_.width) return std::nullopt;
  for (size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c] != c) return std::nullopt;
  }
  size_t filled = base_.width;
  while (filled > 0 && base_.cell(id, filled - 1).empty()) --filled;
  // Padded cells of a short record lie past its end, but they are empty and so never included.
  const char* text = base_.text.data();
  const uint64_t start = base_.start(id);
  const std::string_view last = filled == 0 ? std::string_view{} : base_.cell(id, filled - 1);
  const uint64_t end = filled == 0 ? start : static_cast<uint64_t>(last.data() + last.size() - text);
  const uint64_t next = id + 1 < base_.row_count() ? base_.start(id + 1) : base_.text.size();
  return FileRowText{{text + start, end - start}, base_.width, {text + end, next > end ? next - end : 0}};
}

std::vector<std::string> Table::copy_row(size_t row) const {
  std::vector<std::string> cells;
  cells.reserve(headers_.size());
  for (size_t c = 0; c < headers_.size(); ++c) cells.emplace_back(cell(row, c));
  return cells;
}

PackedRow Table::stored_row(size_t row) const { return packed_copy(order_[row]); }

void Table::insert_row(size_t index, PackedRow row) { order_.insert(index, new_packed_row(std::move(row))); }

void Table::remove_row(size_t index) {
  release(order_[index]);
  order_.erase(index);
}

void Table::permute_rows(std::span<const uint32_t> order) { order_.permute(order); }

std::string column_letter_name(uint64_t position) {
  std::string name;
  for (uint64_t k = position; k > 0; k = (k - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (k - 1) % 26));
  return name;
}

// Physical columns are never reused: a handle in the history may still refer to any of them.
ColumnHandle Table::new_column(std::string header) { return {std::move(header), physical_count_++}; }

void Table::detach_column(size_t col) {
  headers_.erase(headers_.begin() + static_cast<ptrdiff_t>(col));
  columns_.erase(columns_.begin() + static_cast<ptrdiff_t>(col));
}

void Table::attach_column(size_t col, ColumnHandle column) {
  headers_.insert(headers_.begin() + static_cast<ptrdiff_t>(col), std::move(column.header));
  columns_.insert(columns_.begin() + static_cast<ptrdiff_t>(col), column.physical);
}

void Table::move_column(size_t from, size_t to) {
  auto move = [&](auto& v) {
    auto item = std::move(v[from]);
    v.erase(v.begin() + static_cast<ptrdiff_t>(from));
    v.insert(v.begin() + static_cast<ptrdiff_t>(to), std::move(item));
  };
  move(headers_);
  move(columns_);
}

}  // namespace veldra
