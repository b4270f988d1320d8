// The block-wise storage order against a plain vector, across block boundaries.
#include "core/row_order.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <numeric>
#include <random>
#include <vector>

namespace veldra {
namespace {

constexpr size_t kBlock = 16384;  // RowOrder's block size; the cases below straddle its boundaries

std::vector<uint32_t> contents(const RowOrder& order) {
  std::vector<uint32_t> ids(order.size());
  for (size_t i = 0; i < order.size(); ++i) ids[i] = order[i];
  return ids;
}

TEST(RowOrder, StartsAsTheIdentity) {
  for (const size_t n : {size_t{0}, size_t{1}, kBlock, 2 * kBlock + 3}) {
    SCOPED_TRACE(n);
    std::vector<uint32_t> expected(n);
    std::iota(expected.begin(), expected.end(), 0u);
    EXPECT_EQ(contents(RowOrder::identity(n)), expected);
  }
}

TEST(RowOrder, InsertsAndErasesLikeAVectorAcrossBlockBoundaries) {
  struct Case {
    const char* name;
    size_t start;
    size_t position;  // where the edits happen; beyond the size means random
  };
  const Case cases[] = {
      {"at the front of several blocks", 3 * kBlock + 5, 0},
      {"at the last slot of a block", 3 * kBlock, kBlock - 1},
      {"at the first slot of a block", 3 * kBlock, kBlock},
      {"at the end while it grows a block", kBlock - 2, SIZE_MAX - 1},
      {"anywhere", 2 * kBlock + 100, SIZE_MAX},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowOrder order = RowOrder::identity(c.start);
    std::vector<uint32_t> expected = contents(order);
    uint32_t next_id = static_cast<uint32_t>(c.start);
    for (int step = 0; step < 300; ++step) {
      const size_t size = expected.size();
      size_t at = c.position == SIZE_MAX ? random() % (size + 1) : c.position == SIZE_MAX - 1 ? size : c.position;
      if (step % 3 != 2) {
        order.insert(std::min(at, size), next_id);
        expected.insert(expected.begin() + static_cast<ptrdiff_t>(std::min(at, size)), next_id++);
      } else {
        at = std::min(at, size - 1);
        order.erase(at);
        expected.erase(expected.begin() + static_cast<ptrdiff_t>(at));
      }
      ASSERT_EQ(order.size(), expected.size());
      if (step % 50 == 0) {
        ASSERT_EQ(contents(order), expected) << "after step " << step;
      }
    }
    EXPECT_EQ(contents(order), expected);
  }
}

// Enough blocks that the ids are gathered by more than one thread, and a last short stretch.
TEST(RowOrder, PermutesTurnedBlocks) {
  RowOrder order = RowOrder::identity(5 * kBlock + 10);
  order.insert(0, 999'999);  // every block is turned now
  std::vector<uint32_t> expected = contents(order);
  std::vector<uint32_t> permutation(expected.size());
  std::iota(permutation.begin(), permutation.end(), 0u);
  std::shuffle(permutation.begin(), permutation.end(), std::mt19937(3));
  order.permute(permutation);
  for (size_t i = 0; i < permutation.size(); ++i) ASSERT_EQ(order[i], expected[permutation[i]]) << i;
  order.erase(5);
  EXPECT_EQ(order[5], expected[permutation[6]]);
}

// An order whose entries are still their own indices takes the new ids straight from the
// permutation; one that differs anywhere, even in its last entry or only by a turned block, must
// gather them.
TEST(RowOrder, PermutesLikeAVectorWhetherOrNotEntriesAreStillTheirIndices) {
  struct Case {
    const char* name;
    void (*change)(RowOrder&);
  };
  const Case cases[] = {
      {"every entry its own index", [](RowOrder&) {}},
      {"the last entry another id", [](RowOrder& order) { order[order.size() - 1] = 1'000'000; }},
      {"the last two entries swapped",
       [](RowOrder& order) {
         const uint32_t last = order[order.size() - 1];
         order[order.size() - 1] = order[order.size() - 2];
         order[order.size() - 2] = last;
       }},
      {"an id taken out of a middle block", [](RowOrder& order) { order.erase(kBlock + 5); }},
      {"its own indices again after an erase and an insert",
       [](RowOrder& order) {
         order.erase(kBlock);
         order.insert(kBlock, kBlock);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowOrder order = RowOrder::identity(3 * kBlock + 10);
    c.change(order);
    const std::vector<uint32_t> before = contents(order);
    std::vector<uint32_t> permutation(before.size());
    std::iota(permutation.begin(), permutation.end(), 0u);
    std::shuffle(permutation.begin(), permutation.end(), std::mt19937(4));
    order.permute(permutation);
    std::vector<uint32_t> expected(before.size());
    for (size_t i = 0; i < permutation.size(); ++i) expected[i] = before[permutation[i]];
    EXPECT_EQ(contents(order), expected);
  }
}

size_t resident_bytes() {
  size_t pages = 0;
  size_t resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A sort hands over pages that held its keys: the order keeps what it needs of them, not the rest.
TEST(RowOrder, GivesBackTheWrittenRoomItDoesNotNeed) {
  constexpr size_t kRoomBytes = size_t{64} << 20;
  MappedArray<uint32_t> room(kRoomBytes / sizeof(uint32_t));
  room.resize(room.capacity());
  std::fill(room.begin(), room.end(), 7u);
  RowOrder order = RowOrder::identity(2 * kBlock);
  const std::vector<uint32_t> expected = contents(order);
  const size_t with_room = resident_bytes();
  order.permute_by([](size_t i) { return i; }, std::move(room));
  EXPECT_EQ(contents(order), expected);
  EXPECT_LT(resident_bytes() + kRoomBytes / 2, with_room);
}

}  // namespace
}  // namespace veldra
