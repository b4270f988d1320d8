#pragma once
// Statistics of one column over the rows the view shows, or a range of them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model.hpp"

namespace veldra {

struct TopValue {
  std::string value;
  uint64_t freq = 0;
};

// Numbers that come out infinite or not-a-number are absent, as are those that do not apply.
struct ColumnStats {
  uint64_t column = 0;
  std::string name;
  bool numeric = false;
  uint64_t count = 0;    // non-blank cells
  uint64_t missing = 0;  // blank or absent cells
  std::optional<double> mean, median, min, max, std, sum;
  std::optional<uint64_t> unique;  // text columns only
  std::vector<TopValue> top;       // text columns only: up to three, most frequent first
};

// View positions first..last, both inclusive, in either order.
struct PositionRange {
  uint64_t first = 0;
  uint64_t last = 0;
};

// The statistics of column `col` (any value; a column beyond the last reads as blank) over the
// view, or over the part of `range` that lies inside it.
ColumnStats describe(const CsvDocument& document, uint64_t col, std::optional<PositionRange> range);

}  // namespace veldra
