#pragma once
// Finding and replacing text in every cell of a table, in storage order.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/history.hpp"
#include "core/table.hpp"
#include "core/text.hpp"

namespace veldra {

struct SearchMatch {
  uint32_t row = 0;  // storage index
  uint32_t col = 0;
};

// Every cell containing `query`, row by row, columns left to right. An empty query finds nothing.
std::vector<SearchMatch> search_cells(const Table& table, std::string_view query, CaseMode mode);

// Replaces every match of `find` in every cell and answers each changed cell with its previous
// text, in storage order. A cell counts as changed whenever something in it matched.
std::vector<ReplacedCell> replace_in_cells(Table& table, std::string_view find, std::string_view replacement,
                                           CaseMode mode);

}  // namespace veldra
