#pragma once
// One bit per row, for scans on several cores to mark the rows they find. Millions of rows fit
// in a few hundred kilobytes, so marks that land at random stay in the processor's caches, and
// the marked rows are listed without a pass over a byte per row.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "core/mapped_array.hpp"
#include "core/parallel.hpp"

namespace veldra {

class RowBits {
 public:
  static constexpr size_t kWordRows = 64;

  // `rows` rows, none marked.
  explicit RowBits(size_t rows) : rows_(rows) {
    // Fresh pages are zero. A bitmap of more than a few pages is given a whole huge page, so that
    // a table of millions of rows takes one page fault rather than hundreds; a small table's
    // bitmap, refreshed after every edit, does not clear two megabytes each time.
    constexpr size_t kHugePageWords = (size_t{2} << 20) / sizeof(uint64_t);
    constexpr size_t kFewPagesWords = (size_t{16} << 12) / sizeof(uint64_t);
    words_.reserve(word_count() > kFewPagesWords ? std::max(word_count(), kHugePageWords) : word_count());
    words_.resize(word_count());
  }

  size_t size() const { return rows_; }
  size_t word_count() const { return (rows_ + kWordRows - 1) / kWordRows; }

  bool test(size_t row) const { return (words_[row / kWordRows] >> (row % kWordRows) & 1) != 0; }
  // Safe while other threads mark rows of the same word.
  void set(size_t row) {
    std::atomic_ref<uint64_t>(words_[row / kWordRows]).fetch_or(bit(row), std::memory_order_relaxed);
  }
  // The same without the cost of a shared write: only the part of for_parts that holds the row may
  // call it.
  void mark_own(size_t row) { words_[row / kWordRows] |= bit(row); }
  // Marks every row.
  void set_all() {
    std::fill(words_.begin(), words_.end(), ~uint64_t{0});
    if (rows_ % kWordRows != 0) words_[word_count() - 1] = bit(rows_) - 1;
  }
  // Clears the rows `other` marks; both must have the same size.
  void remove(const RowBits& other) {
    for (size_t word = 0; word < word_count(); ++word) words_[word] &= ~other.words_[word];
  }

  // Marks the rows that marks(row) answers true for, on all cores, a word at a time.
  template <typename Marks>
  void mark_where(Marks&& marks) {
    for_parts([&](size_t begin, size_t end) {
      for (size_t first = begin; first < end; first += kWordRows) {
        uint64_t bits = 0;
        for (size_t row = first; row < std::min(end, first + kWordRows); ++row) {
          bits |= static_cast<uint64_t>(marks(row)) << (row - first);
        }
        words_[first / kWordRows] |= bits;
      }
    });
  }

  // Runs part(begin, end) for consecutive parts of the rows on all cores, as for_row_parts does,
  // but on whole words, so that each part may mark its rows with mark_own.
  template <typename Part>
  void for_parts(Part&& part) {
    const auto word_start = [&](size_t row) { return std::min(rows_, (row + kWordRows - 1) / kWordRows * kWordRows); };
    for_row_parts(rows_, [&](size_t, size_t begin, size_t end) { part(word_start(begin), word_start(end)); });
  }

  // The marked rows, ascending. They are counted first, so the list is written once, on all
  // cores, straight into its final memory.
  std::vector<uint32_t> ascending() const {
    const size_t words = word_count();
    std::vector<size_t> before(row_part_count(words) + 1, 0);
    for_row_parts(words, [&](size_t part, size_t begin, size_t end) {
      size_t count = 0;
      for (size_t word = begin; word < end; ++word) count += static_cast<size_t>(std::popcount(words_[word]));
      before[part + 1] = count;
    });
    std::partial_sum(before.begin(), before.end(), before.begin());
    std::vector<uint32_t> rows;
    reserve_on_huge_pages(rows, before.back());
    rows.resize(before.back());
    for_row_parts(words, [&](size_t part, size_t begin, size_t end) {
      uint32_t* out = rows.data() + before[part];
      for (size_t word = begin; word < end; ++word) {
        for (uint64_t bits = words_[word]; bits != 0; bits &= bits - 1) {
          *out++ = static_cast<uint32_t>(word * kWordRows + static_cast<size_t>(std::countr_zero(bits)));
        }
      }
    });
    return rows;
  }

 private:
  static uint64_t bit(size_t row) { return uint64_t{1} << (row % kWordRows); }

  size_t rows_;
  MappedArray<uint64_t> words_;
};

}  // namespace veldra
