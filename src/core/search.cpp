#include "core/search.hpp"

#include <atomic>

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

Result<ReplacedCells> cells_to_replace(const Table& table, std::string_view find, CaseMode mode, Work& work) {
  const std::vector<SearchMatch> hits = search_cells(table, find, mode);
  // Each part copies the texts of its share of the hits; the shares are joined in order.
  std::vector<ReplacedCells> parts(row_part_count(hits.size()));
  std::atomic<size_t> copied{0};
  constexpr size_t kStep = 1 << 14;
  for_row_parts(hits.size(), [&](size_t part, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if ((i - begin) % kStep == kStep - 1) {
        if (work.cancelled()) return;
        work.progress("replace", copied.fetch_add(kStep, std::memory_order_relaxed) + kStep, hits.size());
      }
      parts[part].push_back({hits[i].row, hits[i].col, table.cell(hits[i].row, hits[i].col)});
    }
  });
  if (work.cancelled()) return cancelled_error();
  ReplacedCells cells;
  size_t text_bytes = 0;
  for (const ReplacedCells& part : parts) text_bytes += part.text_bytes();
  cells.reserve(hits.size(), text_bytes);
  for (const ReplacedCells& part : parts) cells.append(part);
  return cells;
}

}  // namespace veldra
