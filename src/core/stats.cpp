#include "core/stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_map>

#include "core/mapped_array.hpp"
#include "core/number.hpp"
#include "core/parallel.hpp"
#include "core/unicode.hpp"

namespace veldra {
namespace {

struct Positions {
  size_t begin = 0;
  size_t end = 0;
};

Positions measured_positions(size_t visible, std::optional<PositionRange> range) {
  if (!range) return {0, visible};
  const uint64_t low = std::min(range->first, range->last);
  const uint64_t high = std::max(range->first, range->last);
  const uint64_t end = std::min<uint64_t>(high == std::numeric_limits<uint64_t>::max() ? high : high + 1, visible);
  return {static_cast<size_t>(std::min(low, end)), static_cast<size_t>(end)};
}

// One part's share of the first pass: how many numbers it wrote, until a value that is not a
// finite number shows the column is text, their extremes, and the blanks, counted throughout.
struct NumberScan {
  size_t count = 0;
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  uint64_t missing = 0;
  bool text = false;
};

std::optional<double> finite(double value) {
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// `values` in measuring order; they are reordered to find the median.
void fill_numbers(ColumnStats& stats, std::span<double> values, double min, double max) {
  const auto n = static_cast<double>(values.size());
  double sum = -0.0;
  for (const double x : values) sum += x;
  const double mean = sum / n;
  if (values.size() >= 2) {
    double squares = 0;
    for (const double x : values) squares += (x - mean) * (x - mean);
    stats.std = finite(std::sqrt(squares / (n - 1)));
  }
  stats.sum = finite(sum);
  stats.mean = finite(mean);
  stats.min = min;
  stats.max = max;
  // The middle of the sorted values, without sorting them all.
  const auto middle = values.begin() + static_cast<ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  stats.median = values.size() % 2 == 1 ? *middle : finite((*std::max_element(values.begin(), middle) + *middle) * 0.5);
  stats.numeric = true;
}

void fill_text(ColumnStats& stats, const std::vector<std::string_view>& values) {
  std::unordered_map<std::string_view, uint64_t> counts;
  for (const std::string_view value : values) ++counts[value];
  std::vector<std::pair<std::string_view, uint64_t>> distinct(counts.begin(), counts.end());
  const auto top_end = distinct.begin() + static_cast<ptrdiff_t>(std::min<size_t>(3, distinct.size()));
  std::partial_sort(distinct.begin(), top_end, distinct.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  stats.unique = distinct.size();
  for (auto it = distinct.begin(); it != top_end; ++it) stats.top.push_back({std::string(it->first), it->second});
}

}  // namespace

ColumnStats describe(const CsvDocument& document, uint64_t col, std::optional<PositionRange> range) {
  ColumnStats stats;
  stats.column = col;
  if (col < document.table.column_count()) stats.name = document.table.headers()[col];
  const Positions positions = measured_positions(document.visible_count(), range);
  const size_t measured = positions.end - positions.begin;
  auto row_at = [&](size_t offset) { return document.storage_index(positions.begin + offset); };
  auto cell_at = [&](size_t offset) { return document.cell_or_empty(row_at(offset), col); };
  const auto prefetch = [&](size_t row) {
    if (col < document.table.column_count()) document.table.prefetch_cell(row, col);
  };

  // Each part writes its numbers from its first position on into one array as long as the rows,
  // fresh pages in a mapping of their own; the parts are then moved together.
  MappedArray<double> numbers(measured);
  numbers.resize(measured);
  std::vector<NumberScan> parts(row_part_count(measured));
  std::vector<size_t> firsts(parts.size());
  for_row_parts(measured, [&](size_t part, size_t begin, size_t end) {
    NumberScan& scan = parts[part];
    firsts[part] = begin;
    double* out = numbers.data() + begin;
    for (size_t i = begin; i < end; ++i) {
      read_ahead(document.table, i, end, row_at, prefetch);
      const std::string_view value = trim_white_space(cell_at(i));
      if (value.empty()) {
        ++scan.missing;
      } else if (!scan.text) {
        const std::optional<double> number = parse_number(value);
        scan.text = !number || !std::isfinite(*number);
        if (scan.text) continue;
        out[scan.count++] = *number;
        if (*number < scan.min) scan.min = *number;  // the first of equal extremes (0 and -0), as
        if (!(*number < scan.max)) scan.max = *number;  // a min/max scan finds them: first min, last max
      }
    }
  });
  bool text = false;
  size_t count = 0;
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  for (size_t p = 0; p < parts.size(); ++p) {
    const NumberScan& part = parts[p];
    stats.missing += part.missing;
    text = text || part.text;
    if (part.count > 0) std::memmove(numbers.data() + count, numbers.data() + firsts[p], part.count * sizeof(double));
    count += part.count;
    if (part.min < min) min = part.min;
    if (part.count > 0 && !(part.max < max)) max = part.max;
  }
  stats.count = measured - stats.missing;
  if (stats.count > 0 && !text) {
    fill_numbers(stats, std::span<double>(numbers.data(), count), min, max);
    return stats;
  }
  std::vector<std::string_view> values;
  values.reserve(stats.count);
  for (size_t i = 0; i < measured; ++i) {
    const std::string_view value = cell_at(i);
    if (!is_blank(value)) values.push_back(value);
  }
  fill_text(stats, values);
  return stats;
}

}  // namespace veldra
