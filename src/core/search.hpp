#pragma once
// Finding and replacing text in every cell of a table, in storage order.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/history.hpp"
#include "core/result.hpp"
#include "core/table.hpp"
#include "core/text.hpp"
#include "core/work.hpp"

namespace veldra {

struct SearchMatch {
  uint32_t row = 0;  // storage index
  uint32_t col = 0;
};

// The hits of one search as one bit per cell, row after row, with the number of hits before each
// block of 64 rows. Tens of millions of hits then cost what the table's cells cost in bits
// (80 M cells: 10 MB) instead of 8 bytes each, and the k-th hit, the position of a hit among all
// hits and the next hit after a row are each found in a few steps.
class HitSet {
 public:
  static constexpr size_t kBlockRows = 64;

  HitSet() = default;

  // Every cell of `table` containing `query`; an empty query finds nothing. Answers "cancelled"
  // as soon as `work` is cancelled, and reports its progress as the task "search".
  static Result<HitSet> find(const Table& table, std::string_view query, CaseMode mode, Work& work);

  uint64_t total() const { return before_.empty() ? 0 : before_.back(); }
  size_t row_count() const { return rows_; }
  size_t column_count() const { return columns_; }

  // Looks again at cells whose texts changed while every cell stayed in its place: `cells` passes
  // each such cell to the visitor it is given. The counts are brought up to date once, at the end.
  using CellVisitor = std::function<void(size_t row, size_t col)>;
  void match_again(const Table& table, const NeedleMatcher& matcher,
                   const std::function<void(const CellVisitor&)>& cells);

  // The hit at position `index` < total() in storage order.
  SearchMatch at(uint64_t index) const;
  // The position among all hits of the hit at `hit`.
  uint64_t rank(SearchMatch hit) const;
  // The first hit of `row` in a column >= `from`, and the last one in a column < `to`.
  std::optional<uint32_t> first_in_row(size_t row, size_t from) const;
  std::optional<uint32_t> last_in_row(size_t row, size_t to) const;
  // Whether the block of rows holding `row` has no hit, so a walk can skip all of it.
  bool block_is_empty(size_t row) const;
  // Every hit in storage order.
  std::vector<SearchMatch> list() const;

 private:
  uint64_t next_bit(uint64_t from, uint64_t to) const;  // first set bit in [from, to), or `to`
  uint64_t prev_bit(uint64_t from, uint64_t to) const;  // last set bit in [from, to), or `to`

  size_t rows_ = 0;
  size_t columns_ = 0;
  std::vector<uint64_t> bits_;    // cell (r, c) is bit r * columns_ + c
  std::vector<uint64_t> before_;  // hits before block b; one more entry holds the total
};

// The rows the page shows, in view order: the filter's view (ascending storage indices) or,
// without a filter, every row.
class ShownRows {
 public:
  ShownRows(const std::vector<uint32_t>* view, size_t rows) : view_(view), rows_(rows) {}
  size_t size() const { return view_ ? view_->size() : rows_; }
  size_t row_at(size_t position) const { return view_ ? (*view_)[position] : position; }
  // The view position of the first shown row at or after storage index `row`.
  size_t position_from(size_t row) const;

 private:
  const std::vector<uint32_t>* view_;
  size_t rows_;
};

enum class StepDirection { Forward, Backward };

struct HitStep {
  SearchMatch hit;
  uint64_t index = 0;                  // position among all hits
  std::optional<uint64_t> view;        // view position of its row; none while a filter hides it
};

// The next shown hit after the hit at `from` (or from the start when there is none), going round
// the end; hits in hidden rows are passed over. When no hit is shown at all, the plain neighbour.
// Nothing when there are no hits.
std::optional<HitStep> step_hits(const HitSet& hits, const ShownRows& shown, std::optional<uint64_t> from,
                                 StepDirection direction);

// The hits in the rows at view positions [start, start + count), in view order.
struct ShownHit {
  uint64_t view = 0;
  uint32_t col = 0;
};
std::vector<ShownHit> hits_in_view(const HitSet& hits, const ShownRows& shown, uint64_t start, uint64_t count);

// The hits of the page's last search, with what is needed to find them again after the table
// changed: `changes` is the history's change count they are up to date with.
struct LastSearch {
  std::string query;
  CaseMode mode = CaseMode::Insensitive;
  uint64_t changes = 0;
  HitSet hits;

  // Keeps the hits in step with the change `entry` has just made to `table` (done, undone or
  // redone), which moved the history's count from `before` to `now`: only the cells it set are
  // looked at again. A change that moves rows or columns leaves the hits stale, to be found again
  // when they are next asked for, as do hits that were stale already.
  void follow(const Table& table, const HistoryEntry& entry, uint64_t before, uint64_t now);
};

// Every cell containing `query`, row by row, columns left to right. An empty query finds nothing.
std::vector<SearchMatch> search_cells(const Table& table, std::string_view query, CaseMode mode);

// The cells a replace of every match of `find` changes, with their texts as they are now, in
// storage order: every cell where something matched. Reports progress as task "replace" and answers
// the cancelled error when `work` is cancelled.
Result<ReplacedCells> cells_to_replace(const Table& table, std::string_view find, CaseMode mode, Work& work);

}  // namespace veldra
