#pragma once
// Sorting the rows of a table by one column.
#include <cstdint>
#include <vector>

#include "core/mapped_array.hpp"
#include "core/result.hpp"
#include "core/table.hpp"
#include "core/work.hpp"

namespace veldra {

enum class SortDirection { Ascending, Descending };

// A permutation of the storage indices: row i of the sorted table is rows[i]. The pages of `rows`
// beyond its size and those of `room` are in memory already, for the caller to make what it
// needs next in.
struct SortOrder {
  MappedArray<uint32_t> rows;
  MappedArray<uint32_t> room;
};

// The storage order of a stable sort by column `col` (which must exist): row i of the sorted
// table is row rows[i] of `table`. The column is numeric when every non-blank cell, trimmed, is a
// number (see parse_number), else text, compared by the full Unicode lower-case mapping in
// code-point order. Blank cells come last in both directions. In a numeric column, cells holding
// nan are not ordered against numbers: they follow all numbers, before the blanks, in storage
// order, so the numbers themselves always come out sorted. Reports progress as task "sort";
// answers the cancelled error when `work` is cancelled.
Result<SortOrder> sorted_order(const Table& table, size_t col, SortDirection direction,
                                           Work& work = unwatched_work());

}  // namespace veldra
