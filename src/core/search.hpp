#pragma once
// Finding and replacing text in every cell of a table, in storage order.
#include <cstdint>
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

// Every cell containing `query`, row by row, columns left to right. An empty query finds nothing.
std::vector<SearchMatch> search_cells(const Table& table, std::string_view query, CaseMode mode);

// The cells a replace of every match of `find` changes, with their texts as they are now, in
// storage order: every cell where something matched. Reports progress as task "replace" and answers
// the cancelled error when `work` is cancelled.
Result<ReplacedCells> cells_to_replace(const Table& table, std::string_view find, CaseMode mode, Work& work);

}  // namespace veldra
