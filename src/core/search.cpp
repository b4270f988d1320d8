#include "core/search.hpp"

#include <optional>
#include <string>

#include "core/parallel.hpp"

namespace veldra {
namespace {

struct PendingReplacement {
  uint32_t row = 0;
  uint32_t col = 0;
  std::string text;
};

}  // namespace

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

// The new texts are worked out on every core first; storing them changes the table, which only
// one thread may do.
std::vector<ReplacedCell> replace_in_cells(Table& table, std::string_view find, std::string_view replacement,
                                           CaseMode mode) {
  if (find.empty()) return {};
  const size_t columns = table.column_count();
  std::vector<PendingReplacement> pending = collect_rows<PendingReplacement>(
      table.row_count(), [&](size_t begin, size_t end, std::vector<PendingReplacement>& out) {
        for (size_t row = begin; row < end; ++row) {
          for (size_t col = 0; col < columns; ++col) {
            if (std::optional<std::string> text = replace_matches(table.cell(row, col), find, replacement, mode)) {
              out.push_back({static_cast<uint32_t>(row), static_cast<uint32_t>(col), std::move(*text)});
            }
          }
        }
      });
  std::vector<ReplacedCell> changes;
  changes.reserve(pending.size());
  for (PendingReplacement& change : pending) {
    changes.push_back({change.row, change.col, std::string(table.cell(change.row, change.col))});
    table.set_cell(change.row, change.col, change.text);
  }
  return changes;
}

}  // namespace veldra
