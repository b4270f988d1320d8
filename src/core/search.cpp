/*
 * Marks the matching cells of a table as bits, one per cell in storage order, and answers
 * questions about them from that bitmap and from running hit counts per block of rows. A search
 * sets bits from several threads, then sums the counts; lookups by index, by cell or by row rely
 * on both being in agreement. Stepping through hits walks the shown rows on top of these lookups,
 * and an edit flips the bits of the cells it set and corrects the counts. Replacing starts from a
 * fresh search and gathers the texts of its hits in parallel.
 */
#include "core/search.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <variant>

#include "core/parallel.hpp"
#include "core/text_scan.hpp"

namespace veldra {
namespace {

constexpr uint64_t kWordBits = 64;

// The position of the `k`-th set bit (from 0) of `word`, which has more than k set bits.
unsigned select_bit(uint64_t word, uint64_t k) {
  // Each round clears the lowest set bit, so k rounds leave the wanted one lowest: for word
  // 0b10110 and k = 1, 0b10100 remains and the answer is 2.
  for (; k > 0; --k) word &= word - 1;
  return static_cast<unsigned>(std::countr_zero(word));
}

// Takes `bit` from 0 to 64. Zero needs its own case because shifting a 64-bit value by 64 is
// undefined; 64 keeps the whole word. bits_below(0b1011, 2) is 0b0011.
uint64_t bits_below(uint64_t word, uint64_t bit) { return bit == 0 ? 0 : word & (~uint64_t{0} >> (kWordBits - bit)); }

}  // namespace

Result<HitSet> HitSet::find(const Table& table, std::string_view query, CaseMode mode, Work& work) {
  HitSet set;
  set.rows_ = table.row_count();
  set.columns_ = table.column_count();
  // Rounded up, so 65 rows make two blocks. The last block gets its full `columns_` words too; the
  // bits past the last row stay zero and never count as hits.
  const size_t blocks = (set.rows_ + kBlockRows - 1) / kBlockRows;
  set.bits_.assign(blocks * set.columns_, 0);
  set.before_.assign(blocks + 1, 0);
  if (query.empty() || set.columns_ == 0) return set;
  std::vector<size_t> columns(set.columns_);
  std::iota(columns.begin(), columns.end(), size_t{0});
  // The file's text is read front to back whatever the storage order, so hits land anywhere:
  // two threads may set bits of one word.
  find_cells(table, query, mode, columns, work, "search", [&](size_t row, size_t col) {
    const uint64_t bit = row * set.columns_ + col;
    // Relaxed order is enough for the bits themselves: setting a bit is independent of every
    // other, and the atomic OR keeps two threads from losing each other's bits in a shared word.
    std::atomic_ref<uint64_t>(set.bits_[bit / kWordBits]).fetch_or(uint64_t{1} << (bit % kWordBits),
                                                                     std::memory_order_relaxed);
  });
  // Must come before the counting: a cancelled search may have set just some of the bits, so the
  // set is dropped rather than returned.
  if (work.cancelled()) return cancelled_error();
  // A block of 64 rows fills whole words.
  for (size_t block = 0; block < blocks; ++block) {
    uint64_t found = 0;
    for (size_t word = block * set.columns_; word < (block + 1) * set.columns_; ++word) found += std::popcount(set.bits_[word]);
    // Stored one entry late, so that the sum below yields the hits before each block: block counts
    // 3, 0, 5 are held as 0, 3, 0, 5 and become 0, 3, 3, 8, the last entry being the total.
    set.before_[block + 1] = found;
  }
  std::partial_sum(set.before_.begin(), set.before_.end(), set.before_.begin());
  return set;
}

SearchMatch HitSet::at(uint64_t index) const {
  // Picks the last block with at most `index` hits before it, which passes over empty blocks: with
  // counts 0, 3, 3, 8 and index 3 this is block 2, not the empty block 1. An index of total() or
  // more would run past the end of the bitmap.
  const size_t block = static_cast<size_t>(std::upper_bound(before_.begin(), before_.end(), index) - before_.begin()) - 1;
  uint64_t remaining = index - before_[block];
  size_t word = block * columns_;
  for (;; ++word) {
    const uint64_t count = static_cast<uint64_t>(std::popcount(bits_[word]));
    if (remaining < count) break;
    remaining -= count;
  }
  const uint64_t bit = word * kWordBits + select_bit(bits_[word], remaining);
  return {static_cast<uint32_t>(bit / columns_), static_cast<uint32_t>(bit % columns_)};
}

// The inverse of at(): the block's running count, plus the whole words from the block's start,
// plus the bits below the cell in its own word. The cell's own bit is left out, so the first hit
// has rank 0. At most `columns_` words are looked at.
uint64_t HitSet::rank(SearchMatch hit) const {
  const uint64_t bit = uint64_t{hit.row} * columns_ + hit.col;
  const size_t block = hit.row / kBlockRows;
  uint64_t count = before_[block];
  for (size_t word = block * columns_; word < bit / kWordBits; ++word) count += std::popcount(bits_[word]);
  return count + static_cast<uint64_t>(std::popcount(bits_below(bits_[bit / kWordBits], bit % kWordBits)));
}

uint64_t HitSet::next_bit(uint64_t from, uint64_t to) const {
  while (from < to) {
    const uint64_t word = bits_[from / kWordBits] >> (from % kWordBits);
    // The shift drops the bits before `from`, so the count of trailing zeros is a distance from
    // it. The word may reach into later rows, hence the limit: from 70 to 80 with the next bit at
    // 90, 70 + 20 is cut to 80, meaning none.
    if (word != 0) return std::min(to, from + std::countr_zero(word));
    from = (from / kWordBits + 1) * kWordBits;
  }
  return to;
}

uint64_t HitSet::prev_bit(uint64_t from, uint64_t to) const {
  uint64_t end = to;  // bits below `end` are left to look at
  while (end > from) {
    const uint64_t last = end - 1;
    // last % 64 + 1 lies between 1 and 64, so the bit at `last` itself is kept and those after it
    // are masked off.
    const uint64_t word = bits_below(bits_[last / kWordBits], last % kWordBits + 1);
    if (word != 0) {
      const uint64_t bit = (last / kWordBits) * kWordBits + (kWordBits - 1 - std::countl_zero(word));
      // The highest bit left may belong to an earlier row. Nothing in the range can then be set,
      // as any such bit would have been higher.
      return bit >= from ? bit : to;
    }
    end = (last / kWordBits) * kWordBits;
  }
  return to;
}

std::optional<uint32_t> HitSet::first_in_row(size_t row, size_t from) const {
  const uint64_t base = uint64_t{row} * columns_;
  // Reached in normal use: a caller going on after a hit in the last column passes that column
  // plus one.
  if (from >= columns_) return std::nullopt;
  const uint64_t bit = next_bit(base + from, base + columns_);
  if (bit == base + columns_) return std::nullopt;
  return static_cast<uint32_t>(bit - base);
}

std::optional<uint32_t> HitSet::last_in_row(size_t row, size_t to) const {
  const uint64_t base = uint64_t{row} * columns_;
  // Limiting `to` lets a caller pass SIZE_MAX for the whole row. `end` also serves as the answer
  // for no hit, which is unambiguous because a hit is always below it; `to` = 0 gives an empty
  // range.
  const uint64_t end = base + std::min(to, columns_);
  const uint64_t bit = prev_bit(base, end);
  if (bit == end) return std::nullopt;
  return static_cast<uint32_t>(bit - base);
}

bool HitSet::block_is_empty(size_t row) const {
  const size_t block = row / kBlockRows;
  return before_[block + 1] == before_[block];
}

std::vector<SearchMatch> HitSet::list() const {
  std::vector<SearchMatch> hits;
  hits.reserve(total());
  for (size_t word = 0; word < bits_.size(); ++word) {
    // Clearing the lowest set bit each round yields the bits in ascending order, which is storage
    // order.
    for (uint64_t bits = bits_[word]; bits != 0; bits &= bits - 1) {
      const uint64_t bit = word * kWordBits + std::countr_zero(bits);
      hits.push_back({static_cast<uint32_t>(bit / columns_), static_cast<uint32_t>(bit % columns_)});
    }
  }
  return hits;
}

void HitSet::match_again(const Table& table, const NeedleMatcher& matcher,
                          const std::function<void(const CellVisitor&)>& cells) {
  // The counts per block, changed cell by cell, then summed again once.
  std::adjacent_difference(before_.begin(), before_.end(), before_.begin());
  cells([&](size_t row, size_t col) {
    if (row >= rows_ || col >= columns_) return;
    const uint64_t bit = uint64_t{row} * columns_ + col;
    uint64_t& word = bits_[bit / kWordBits];
    const uint64_t mask = uint64_t{1} << (bit % kWordBits);
    const bool was_hit = (word & mask) != 0;
    // The bit is flipped just when the answer changed, so a cell passed twice is counted once: on
    // the second visit its bit already agrees with its text.
    if (matcher.contains(table.cell(row, col)) == was_hit) return;
    word ^= mask;
    // Entry b + 1 holds block b's own count while the running sums are taken apart, and the
    // closing sum turns it back into totals.
    uint64_t& count = before_[row / kBlockRows + 1];
    count = was_hit ? count - 1 : count + 1;
  });
  std::partial_sum(before_.begin(), before_.end(), before_.begin());
}

size_t ShownRows::position_from(size_t row) const {
  if (!view_) return std::min(row, rows_);
  // The view is ascending, so a binary search works. For a hidden row this is the next shown one,
  // and size() when none follows.
  return static_cast<size_t>(std::lower_bound(view_->begin(), view_->end(), row) - view_->begin());
}

namespace {

// Walks the shown rows for hits, passing over whole blocks of rows without any.
class ShownWalk {
 public:
  ShownWalk(const HitSet& hits, const ShownRows& shown) : hits_(hits), shown_(shown) {}

  // The first hit at view position >= `position`, in a column >= `from` in that first row.
  std::optional<HitStep> forward(size_t position, size_t from) const {
    while (position < shown_.size()) {
      const size_t row = shown_.row_at(position);
      if (hits_.block_is_empty(row)) {
        // Goes to the first shown row of a later block: from row 70 that is the first one at or
        // after 128. This always moves forward, since the current row lies below that bound.
        position = shown_.position_from((row / HitSet::kBlockRows + 1) * HitSet::kBlockRows);
      } else if (const std::optional<uint32_t> col = hits_.first_in_row(row, from)) {
        return found(row, *col, position);
      } else {
        ++position;
      }
      // The column limit holds for the starting row alone, and is dropped even when that row's
      // block was skipped.
      from = 0;
    }
    return std::nullopt;
  }

  // The last hit at view position < `end`, or in the row at `end` in a column < `to`.
  std::optional<HitStep> backward(size_t end, size_t to) const {
    // `end` equal to size() means starting behind the last row, where there is no partial row to
    // look at.
    if (end < shown_.size()) {
      if (const std::optional<uint32_t> col = hits_.last_in_row(shown_.row_at(end), to)) {
        return found(shown_.row_at(end), *col, end);
      }
    }
    while (end > 0) {
      const size_t position = end - 1;
      const size_t row = shown_.row_at(position);
      if (hits_.block_is_empty(row)) {
        // The first shown row of the empty block becomes the new exclusive end, so the walk
        // resumes before the block: from row 70, at the last shown row below 64.
        end = shown_.position_from(row / HitSet::kBlockRows * HitSet::kBlockRows);
      } else if (const std::optional<uint32_t> col = hits_.last_in_row(row, SIZE_MAX)) {
        return found(row, *col, position);
      } else {
        end = position;
      }
    }
    return std::nullopt;
  }

 private:
  HitStep found(size_t row, uint32_t col, size_t position) const {
    const SearchMatch hit{static_cast<uint32_t>(row), col};
    return HitStep{hit, hits_.rank(hit), position};
  }

  const HitSet& hits_;
  const ShownRows& shown_;
};

}  // namespace

std::optional<HitStep> step_hits(const HitSet& hits, const ShownRows& shown, std::optional<uint64_t> from,
                                 StepDirection direction) {
  const uint64_t total = hits.total();
  if (total == 0) return std::nullopt;
  const ShownWalk walk(hits, shown);
  const bool forward = direction == StepDirection::Forward;
  std::optional<HitStep> next;
  if (from) {
    // An index beyond the present hits is taken as the last one, since at() needs an index below
    // the total.
    const SearchMatch hit = hits.at(std::min(*from, total - 1));
    const size_t position = shown.position_from(hit.row);
    const bool row_shown = position < shown.size() && shown.row_at(position) == hit.row;
    // When the hit's row is hidden, `position` is the next shown row. Going forward that row is
    // searched whole; going backward the limit 0 finds nothing in it, so the walk starts with the
    // row before.
    next = forward ? walk.forward(position, row_shown ? hit.col + 1 : 0)
                   : walk.backward(position, row_shown ? hit.col : 0);
  }
  // Serves both a first step without a starting hit and going round the end. A sole shown hit is
  // thereby found again.
  if (!next) next = forward ? walk.forward(0, 0) : walk.backward(shown.size(), 0);
  if (next) return next;
  // No hit is shown: step through the hidden ones in order, so the count still moves.
  const uint64_t index = !from ? (forward ? 0 : total - 1) : (forward ? *from + 1 : *from + total - 1) % total;
  // Backward adds total - 1 before the remainder instead of subtracting 1, which would wrap at
  // zero: with 5 hits, index 0 goes to 4. The view position is left empty because the row is not
  // shown.
  return HitStep{hits.at(index), index, std::nullopt};
}

std::vector<ShownHit> hits_in_view(const HitSet& hits, const ShownRows& shown, uint64_t start, uint64_t count) {
  std::vector<ShownHit> found;
  // `count` is limited before the addition, so that a huge one cannot wrap the sum. With 100 shown
  // rows, start 90 and count 50 end at 100; a start past the end gives no hits.
  const uint64_t end = std::min<uint64_t>(shown.size(), start + std::min<uint64_t>(count, shown.size()));
  for (uint64_t position = start; position < end; ++position) {
    const size_t row = shown.row_at(position);
    for (std::optional<uint32_t> col = hits.first_in_row(row, 0); col; col = hits.first_in_row(row, *col + 1)) {
      found.push_back({position, *col});
    }
  }
  return found;
}

namespace {

// Whether every cell stays in its place through the change: it only sets texts of cells or headers.
bool keeps_cells_in_place(const HistoryEntry& entry) {
  if (const Group* group = std::get_if<Group>(&entry.change)) {
    for (const HistoryEntry& part : group->entries) {
      if (!keeps_cells_in_place(part)) return false;
    }
    return true;
  }
  // A kind of change not listed here counts as moving cells, which costs a new search but never
  // leaves bits on the wrong cells.
  return std::holds_alternative<CellEdit>(entry.change) || std::holds_alternative<CellBatch>(entry.change) ||
         std::holds_alternative<ReplaceAll>(entry.change) || std::holds_alternative<HeaderEdit>(entry.change);
}

// Passes every cell whose text the change sets to `visit`.
void each_set_cell(const HistoryEntry& entry, const HitSet::CellVisitor& visit) {
  if (const CellEdit* edit = std::get_if<CellEdit>(&entry.change)) {
    visit(edit->row, edit->col);
  } else if (const CellBatch* batch = std::get_if<CellBatch>(&entry.change)) {
    for (size_t i = 0; i < batch->changes.size(); ++i) visit(batch->changes[i].row, batch->changes[i].col);
  } else if (const ReplaceAll* replace = std::get_if<ReplaceAll>(&entry.change)) {
    for (size_t i = 0; i < replace->changes.size(); ++i) visit(replace->changes[i].row, replace->changes[i].col);
  } else if (const Group* group = std::get_if<Group>(&entry.change)) {
    // A group may name a cell more than once. That does no harm to match_again, which compares the
    // table's present text and not the text of the change. Header edits pass no cell.
    for (const HistoryEntry& part : group->entries) each_set_cell(part, visit);
  }
}

}  // namespace

void LastSearch::follow(const Table& table, const HistoryEntry& entry, uint64_t before, uint64_t now) {
  // Returning without touching `changes` is what marks the hits stale: the count then differs from
  // the history's, and later calls stop here too.
  if (changes != before || !keeps_cells_in_place(entry)) return;
  // A bit's place depends on the column count, so the bitmap can be patched only while the table
  // has the shape it was built for.
  if (table.row_count() != hits.row_count() || table.column_count() != hits.column_count()) return;
  // An empty query finds nothing, whatever the cells hold.
  if (!query.empty()) {
    const NeedleMatcher matcher(query, mode);
    hits.match_again(table, matcher, [&](const HitSet::CellVisitor& visit) { each_set_cell(entry, visit); });
  }
  changes = now;
}

std::vector<SearchMatch> search_cells(const Table& table, std::string_view query, CaseMode mode) {
  // Work nobody can cancel always finishes.
  return HitSet::find(table, query, mode, unwatched_work()).value().list();
}

Result<ReplacedCells> cells_to_replace(const Table& table, std::string_view find, CaseMode mode, Work& work) {
  const std::vector<SearchMatch> hits = VELDRA_TRY(HitSet::find(table, find, mode, work)).list();
  // Each part copies the texts of its share of the hits; the shares are joined in order.
  std::vector<ReplacedCells> parts(row_part_count(hits.size()));
  std::atomic<size_t> copied{0};
  constexpr size_t kStep = 1 << 14;
  // After a sort the hits in storage order lie scattered over the file's text: each is asked for
  // some hits ahead, so the waits for memory overlap.
  constexpr size_t kNear = 8;
  constexpr size_t kFar = 16;
  for_row_parts(hits.size(), [&](size_t part, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (i + kFar < end) table.prefetch_index(hits[i + kFar].row);
      if (i + kNear < end) table.prefetch_cell(hits[i + kNear].row, hits[i + kNear].col);
      // Progress and cancellation are handled once per 16384 hits of a part, which keeps the
      // shared counter out of the inner loop's way; a part's remainder is not reported.
      if ((i - begin) % kStep == kStep - 1) {
        if (work.cancelled()) return;
        work.progress("replace", copied.fetch_add(kStep, std::memory_order_relaxed) + kStep, hits.size());
      }
      // Each part appends to its own element, so the threads need no lock.
      parts[part].push_back({hits[i].row, hits[i].col, table.cell(hits[i].row, hits[i].col)});
    }
  });
  // A cancelled part merely stops early, so this check keeps an incomplete list from being joined
  // and returned.
  if (work.cancelled()) return cancelled_error();
  ReplacedCells cells;
  size_t text_bytes = 0;
  for (const ReplacedCells& part : parts) text_bytes += part.text_bytes();
  cells.reserve(hits.size(), text_bytes);
  for (const ReplacedCells& part : parts) cells.append(part);
  return cells;
}

}  // namespace veldra
