#include "core/search.hpp"

#include <optional>
#include <string>

#include "core/parallel.hpp"

namespace veldra {

std::vector<SearchMatch> search_cells(const Table& table, std::string_view query, CaseMode mode) {
  const NeedleMatcher matcher(query, mode);
  if (query.empty()) return {};
  const size_t columns = table.column_count();
  return collect_rows<SearchMatch>(table.row_count(), [&](size_t begin, size_t end, std::vector<SearchMatch>& out) {
    for (size_t row = begin; row < end; ++row) {
      for (size_t col = 0; col < columns; ++col) {
        if (matcher.contains(table.cell(row, col))) {
          out.push_back({static_cast<uint32_t>(row), static_cast<uint32_t>(col)});
        }
      }
    }
  });
}

std::vector<ReplacedCell> replace_in_cells(Table& table, std::string_view find, std::string_view replacement,
                                           CaseMode mode) {
  // Found as a search finds, then changed on all cores. The touched rows get their edited copies
  // first, and each part takes whole rows, so no two threads write to one row.
  const std::vector<SearchMatch> hits = search_cells(table, find, mode);
  std::vector<uint32_t> rows;
  for (const SearchMatch& hit : hits) {
    if (rows.empty() || rows.back() != hit.row) rows.push_back(hit.row);
  }
  table.pack_rows(rows);
  std::vector<ReplacedCell> changes(hits.size());
  const auto row_start = [&](size_t i) {
    while (i > 0 && i < hits.size() && hits[i].row == hits[i - 1].row) ++i;
    return i;
  };
  for_row_parts(hits.size(), [&](size_t, size_t begin, size_t end) {
    const size_t stop = row_start(end);
    for (size_t i = row_start(begin); i < stop; ++i) {
      const SearchMatch hit = hits[i];
      std::string old_text(table.cell(hit.row, hit.col));
      const std::optional<std::string> text = replace_matches(old_text, find, replacement, mode);
      if (text) table.set_cell(hit.row, hit.col, *text);
      changes[i] = {hit.row, hit.col, std::move(old_text)};
    }
  });
  return changes;
}

}  // namespace veldra
