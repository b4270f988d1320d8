#include "core/stats.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_map>

#include "core/mapped_array.hpp"
#include "core/number.hpp"
#include "core/parallel.hpp"
#include "core/scan_order.hpp"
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

// A blank cell's place among the values: the values themselves are finite.
constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();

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
  const bool in_table = col < document.table.column_count();
  const auto row_at = [&](size_t offset) { return document.storage_index(positions.begin + offset); };
  const auto prefetch = [&](size_t row) {
    if (in_table) document.table.prefetch_cell(row, col);
  };

  // Every value is put at its position, so the values stay in measuring order whichever order the
  // scan visits the rows in. Once a value shows the column is text, parsing stops.
  const ScanOrder scan = ScanOrder::of(document.table, measured, row_at);
  MappedArray<double> numbers(measured);
  numbers.resize(measured);
  std::vector<uint64_t> missing(scan.part_count());
  std::atomic<bool> text{false};
  scan.scan(document.table, row_at, prefetch, [&](size_t part, size_t position, const ScannedRow& row) {
    const std::string_view value = in_table ? trim_white_space(row[col]) : std::string_view{};
    if (value.empty()) {
      ++missing[part];
      numbers[position] = kBlank;
    } else if (!text.load(std::memory_order_relaxed)) {
      const std::optional<double> number = parse_number(value);
      if (!number || !std::isfinite(*number)) return text.store(true, std::memory_order_relaxed);
      numbers[position] = *number;
    }
  });
  for (const uint64_t blanks : missing) stats.missing += blanks;
  stats.count = measured - stats.missing;
  if (stats.count > 0 && !text) {
    // The blanks are squeezed out; the first of equal extremes (0 and -0) is taken, as a min/max
    // scan finds them: the first minimum, the last maximum.
    size_t count = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < measured; ++i) {
      const double x = numbers[i];
      if (std::isnan(x)) continue;
      numbers[count++] = x;
      if (x < min) min = x;
      if (!(x < max)) max = x;
    }
    fill_numbers(stats, std::span<double>(numbers.data(), count), min, max);
    return stats;
  }
  // The text statistics do not depend on the order of the values.
  std::vector<std::vector<std::string_view>> parts(scan.part_count());
  scan.scan(document.table, row_at, prefetch, [&](size_t part, size_t, const ScannedRow& row) {
    const std::string_view value = in_table ? row[col] : std::string_view{};
    if (!is_blank(value)) parts[part].push_back(value);
  });
  std::vector<std::string_view> values;
  values.reserve(stats.count);
  for (const std::vector<std::string_view>& part : parts) values.insert(values.end(), part.begin(), part.end());
  fill_text(stats, values);
  return stats;
}

}  // namespace veldra
