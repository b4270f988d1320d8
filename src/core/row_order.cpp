#include "core/row_order.hpp"

#include <algorithm>
#include <utility>

namespace veldra {

RowOrder RowOrder::identity(size_t count) {
  RowOrder order;
  order.reserve_blocks((count + kMask) >> kBlockBits);
  for (size_t i = 0; i < count; ++i) order.ids_[i] = static_cast<uint32_t>(i);
  order.size_ = count;
  return order;
}

// Blocks are added geometrically; unused slots are never touched, so they cost no memory.
void RowOrder::reserve_blocks(size_t count) {
  if (count <= turns_.size()) return;
  ids_.reserve(std::max(count, turns_.size() * 2) * kBlock);
  ids_.resize(count * kBlock);
  turns_.resize(count, 0);
}

bool RowOrder::is_identity() const {
  return std::ranges::none_of(turns_, [](uint32_t turn) { return turn != 0; }) &&
         maps_each_index_to_itself(size_, [this](size_t i) { return ids_[i]; });
}

void RowOrder::insert(size_t index, uint32_t id) {
  const size_t first = index >> kBlockBits;
  const size_t last = size_ >> kBlockBits;  // the block that will hold the last id
  reserve_blocks(last + 1);
  // Inside the first block the ids from `index` on move one place back; when the block is full,
  // its last id is pushed out to the next block.
  const size_t filled = std::min(size_ - (first << kBlockBits), kBlock);
  uint32_t carry = filled == kBlock ? slot(first, kMask) : 0;
  for (size_t offset = std::min(filled, kMask); offset > (index & kMask); --offset) {
    slot(first, offset) = slot(first, offset - 1);
  }
  slot(first, index & kMask) = id;
  // Every later block turns back by one place, so its new first slot is the one its own last id
  // leaves (or a free one in the last block), and takes the id pushed out of the block before.
  for (size_t block = first + 1; block <= last; ++block) {
    turns_[block] = static_cast<uint32_t>((turns_[block] + kMask) & kMask);
    std::swap(carry, slot(block, 0));
  }
  ++size_;
}

void RowOrder::erase(size_t index) {
  const size_t first = index >> kBlockBits;
  const size_t last = (size_ - 1) >> kBlockBits;
  const size_t filled = std::min(size_ - (first << kBlockBits), kBlock);
  for (size_t offset = index & kMask; offset + 1 < filled; ++offset) {
    slot(first, offset) = slot(first, offset + 1);
  }
  // Every later block hands its first id to the end of the block before and turns forward.
  for (size_t block = first + 1; block <= last; ++block) {
    slot(block - 1, kMask) = slot(block, 0);
    turns_[block] = static_cast<uint32_t>((turns_[block] + 1) & kMask);
  }
  --size_;
}

}  // namespace veldra
