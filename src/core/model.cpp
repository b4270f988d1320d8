#include "core/model.hpp"

#include "core/text.hpp"
#include "core/unicode.hpp"

namespace veldra {
namespace {

bool passes(std::string_view cell, const ColumnFilter& filter) {
  switch (filter.op) {
    case FilterOp::Contains:
      return contains_match(cell, filter.value, CaseMode::Insensitive);
    case FilterOp::Equals:
      return equals_ignoring_ascii_case(cell, filter.value);
    case FilterOp::StartsWith:
      return to_lower_full(cell).starts_with(to_lower_full(filter.value));
    case FilterOp::EndsWith:
      return to_lower_full(cell).ends_with(to_lower_full(filter.value));
    case FilterOp::Empty:
      return is_blank(cell);
    case FilterOp::NotEmpty:
      return !is_blank(cell);
  }
  return false;
}

}  // namespace

bool row_passes(const Table& table, size_t row, std::span<const ColumnFilter> filters) {
  for (const ColumnFilter& filter : filters) {
    const std::string_view cell =
        filter.column < table.column_count() ? table.cell(row, filter.column) : std::string_view{};
    if (!passes(cell, filter)) return false;
  }
  return true;
}

void CsvDocument::refresh_view() {
  if (filters.empty()) {
    view.reset();
    return;
  }
  std::vector<uint32_t> passing;
  for (size_t i = 0; i < table.row_count(); ++i) {
    if (row_passes(table, i, filters)) passing.push_back(static_cast<uint32_t>(i));
  }
  view = std::move(passing);
}

void CsvCache::replace(CsvDocument document) {
  std::optional<CsvDocument> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(document_, std::move(document));
  }
  // The old document (possibly gigabytes) is released after the lock is given back.
}

}  // namespace veldra
