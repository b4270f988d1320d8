// Marking rows one bit each on several cores and listing the marked ones, against plain lists.
#include "core/row_bits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <vector>

namespace veldra {
namespace {

// Sizes around a word's edge, and one large enough that the parts run on two cores with a part
// boundary inside a word.
const size_t kSizes[] = {0, 1, 63, 64, 65, 70'001};

// Every row once in some part, each part starting on a word, and the parts in row order.
TEST(RowBits, PartsCoverEveryRowOnceOnWholeWords) {
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    RowBits bits(size);
    std::vector<std::pair<size_t, size_t>> parts;
    std::mutex lock;
    bits.for_parts([&](size_t begin, size_t end) {
      std::lock_guard guard(lock);
      parts.emplace_back(begin, end);
    });
    std::sort(parts.begin(), parts.end());
    size_t next = 0;
    for (const auto& [begin, end] : parts) {
      EXPECT_EQ(begin, next);
      EXPECT_EQ(begin % RowBits::kWordRows, 0u);
      next = end;
    }
    EXPECT_EQ(next, size);
  }
}

// Rows marked by their own parts, by any thread, by a test per row, all at once, and some taken
// out again: the list holds exactly those rows, ascending.
TEST(RowBits, ListsTheMarkedRowsInOrder) {
  enum class Marking { OwnParts, AnyThread, Where, All };
  for (const size_t size : kSizes) {
    for (const Marking marking : {Marking::OwnParts, Marking::AnyThread, Marking::Where, Marking::All}) {
      SCOPED_TRACE(testing::Message() << size << " rows, marking " << static_cast<int>(marking));
      std::mt19937 random(static_cast<unsigned>(size));
      std::vector<bool> marked(size);
      for (size_t row = 0; row < size; ++row) marked[row] = marking == Marking::All || random() % 3 == 0;
      // The first and last rows are the easiest to miss.
      if (size > 0 && marking != Marking::All) marked[0] = marked[size - 1] = true;
      RowBits bits(size);
      if (marking == Marking::All) bits.set_all();
      if (marking == Marking::Where) bits.mark_where([&](size_t row) { return marked[row]; });
      bits.for_parts([&](size_t begin, size_t end) {
        for (size_t row = begin; row < end; ++row) {
          if (marking == Marking::OwnParts && marked[row]) bits.mark_own(row);
          // The rows of the other part, as a scan in another order marks them.
          const size_t other = size - 1 - row;
          if (marking == Marking::AnyThread && marked[other]) bits.set(other);
        }
      });
      RowBits removed(size);
      for (size_t row = 0; row < size; row += 5) {
        removed.set(row);
        marked[row] = false;
      }
      bits.remove(removed);
      std::vector<uint32_t> expected;
      for (size_t row = 0; row < size; ++row) {
        EXPECT_EQ(bits.test(row), marked[row]) << row;
        if (marked[row]) expected.push_back(static_cast<uint32_t>(row));
      }
      EXPECT_EQ(bits.ascending(), expected);
    }
  }
}

}  // namespace
}  // namespace veldra
