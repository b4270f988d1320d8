#pragma once
// The storage order of a table's rows as a list of 32-bit row ids that stays fast to change in
// the middle. One flat array would have to move every id behind the change (about 4 ms for the
// first row of a 7-million-row table); here the ids sit in blocks of fixed size, each block a
// ring, so an insertion or removal moves ids inside one block and then turns every later block by
// one place. Reading stays one lookup of the block's turn and one array read.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/mapped_array.hpp"
#include "core/parallel.hpp"
#include "core/prefetch.hpp"

namespace veldra {

class RowOrder {
 public:
  RowOrder() = default;
  // The ids 0 to count - 1 in order.
  static RowOrder identity(size_t count);

  size_t size() const { return size_; }
  uint32_t operator[](size_t index) const { return ids_[position(index)]; }
  uint32_t& operator[](size_t index) { return ids_[position(index)]; }

  void push_back(uint32_t id) { insert(size_, id); }
  void insert(size_t index, uint32_t id);
  void erase(size_t index);
  // Entry i becomes what was entry order[i]; `order` must be a permutation of 0 to size() - 1.
  void permute(std::span<const uint32_t> order) {
    permute_by([order](size_t i) { return order[i]; });
  }
  // The same with order[i] answered by order_of(i), so a packed order needs no unpacked copy. At
  // millions of rows the reads are random and wait on memory: the new ids are gathered on all
  // cores, a short stretch at a time whose slots are looked up and fetched ahead first. They are
  // gathered into `room` as far as it reaches; the rest of it is given back, since its pages were
  // written before and would stay resident, unlike the untouched slots the blocks grow into.
  // When every entry is still its own index (the first sort after opening a file), the new ids
  // are the order itself, read straight through instead of gathered.
  template <typename OrderOf>
  void permute_by(const OrderOf& order_of, MappedArray<uint32_t> room = {}) {
    MappedArray<uint32_t> next = std::move(room);
    next.resize(ids_.size());
    next.shrink_to_fit();
    const bool identity = is_identity();
    for_row_parts(size_, [&](size_t, size_t begin, size_t end) {
      if (identity) {
        for (size_t i = begin; i < end; ++i) next[i] = static_cast<uint32_t>(order_of(i));
        return;
      }
      constexpr size_t kStretch = 256;
      std::array<size_t, kStretch> slots;
      for (size_t first = begin; first < end; first += kStretch) {
        const size_t count = std::min(kStretch, end - first);
        for (size_t k = 0; k < count; ++k) {
          slots[k] = position(order_of(first + k));
          prefetch(&ids_[slots[k]]);
        }
        for (size_t k = 0; k < count; ++k) next[first + k] = ids_[slots[k]];
      }
    });
    ids_ = std::move(next);
    std::fill(turns_.begin(), turns_.end(), 0);
  }

 private:
  static constexpr size_t kBlockBits = 14;
  static constexpr size_t kBlock = size_t{1} << kBlockBits;
  static constexpr size_t kMask = kBlock - 1;

  size_t position(size_t index) const {
    const size_t block = index >> kBlockBits;
    return (block << kBlockBits) | ((turns_[block] + index) & kMask);
  }
  uint32_t& slot(size_t block, size_t offset) {
    return ids_[(block << kBlockBits) | ((turns_[block] + offset) & kMask)];
  }
  void reserve_blocks(size_t count);
  // Whether entry i is i for every entry.
  bool is_identity() const;

  MappedArray<uint32_t> ids_;   // kBlock slots per block
  std::vector<uint32_t> turns_;  // per block: the slot that holds the block's first id
  size_t size_ = 0;
};

}  // namespace veldra
