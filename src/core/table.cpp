#include "core/table.hpp"

#include <algorithm>
#include <cstring>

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
  order_.reserve(rows);
  for (size_t i = 0; i < rows; ++i) order_.push_back(new_packed_row(PackedRow{}));
}

Table::Table(std::vector<std::string> headers, BaseRows base)
    : headers_(std::move(headers)),
      columns_(identity(headers_.size())),
      physical_count_(static_cast<uint32_t>(headers_.size())),
      base_(std::move(base)) {
  const size_t n = base_.row_count();
  order_.resize(n);
  for (size_t i = 0; i < n; ++i) order_[i] = static_cast<uint32_t>(i);
}

uint32_t Table::new_packed_row(PackedRow row) {
  if (!free_packed_.empty()) {
    const uint32_t slot = free_packed_.back();
    free_packed_.pop_back();
    packed_[slot] = std::move(row);
    return slot | kPacked;
  }
  packed_.push_back(std::move(row));
  return static_cast<uint32_t>(packed_.size() - 1) | kPacked;
}

void Table::release(uint32_t id) {
  if (!(id & kPacked)) return;  // file rows stay in the file's buffer
  packed_[id & ~kPacked] = PackedRow{};
  free_packed_.push_back(id & ~kPacked);
}

// A file row is copied into a packed row before its first change; every physical column is
// copied, also detached ones, so that restoring a deleted column finds its cells.
uint32_t Table::pack(uint32_t id) {
  if (id & kPacked) return id;
  PackedRow row;
  for (uint32_t p = 0; p < physical_count_; ++p) {
    row.append(p < base_.width ? base_.cell(id, p) : std::string_view{});
  }
  return new_packed_row(std::move(row));
}

void Table::set_cell(size_t row, size_t col, std::string_view text) {
  uint32_t& id = order_[row];
  id = pack(id);
  packed_[id & ~kPacked].set(columns_[col], text);
}

std::vector<std::string> Table::copy_row(size_t row) const {
  std::vector<std::string> cells;
  cells.reserve(headers_.size());
  for (size_t c = 0; c < headers_.size(); ++c) cells.emplace_back(cell(row, c));
  return cells;
}

void Table::insert_row(size_t index, std::span<const std::string> cells) {
  PackedRow row;
  for (size_t c = 0; c < std::min(cells.size(), columns_.size()); ++c) row.set(columns_[c], cells[c]);
  const uint32_t id = new_packed_row(std::move(row));
  const size_t n = order_.size();
  order_.resize(n + 1);
  uint32_t* ids = order_.data();
  std::memmove(ids + index + 1, ids + index, (n - index) * sizeof(uint32_t));
  ids[index] = id;
}

void Table::remove_row(size_t index) {
  release(order_[index]);
  uint32_t* ids = order_.data();
  std::memmove(ids + index, ids + index + 1, (order_.size() - index - 1) * sizeof(uint32_t));
  order_.resize(order_.size() - 1);
}

void Table::permute_rows(std::span<const uint32_t> order) {
  MappedArray<uint32_t> next(order.size());
  next.resize(order.size());
  for (size_t i = 0; i < order.size(); ++i) next[i] = order_[order[i]];
  order_ = std::move(next);
}

DetachedColumn Table::add_empty_column(std::string header) {
  DetachedColumn column{std::move(header), physical_count_++};
  attach_column(headers_.size(), column);
  return column;
}

DetachedColumn Table::detach_column(size_t col) {
  DetachedColumn column{std::move(headers_[col]), columns_[col]};
  headers_.erase(headers_.begin() + static_cast<ptrdiff_t>(col));
  columns_.erase(columns_.begin() + static_cast<ptrdiff_t>(col));
  return column;
}

void Table::attach_column(size_t col, DetachedColumn column) {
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
