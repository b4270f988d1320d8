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
#include "core/prefetch.hpp"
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
bool is_value(double x) { return !std::isnan(x); }

std::optional<double> finite(double value) {
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// The median is found without sorting or moving the values: the order keys of the values
// (order_key) are narrowed 16 bits at a time. A count of the next 16 bits among the keys that
// share the bits found so far, taken on every core, tells which bits the wanted rank has; once
// few keys are left they are copied out and selected among directly.
constexpr int kDigitBits = 16;
constexpr size_t kDigits = size_t{1} << kDigitBits;
constexpr size_t kFewKeys = size_t{1} << 16;

// How few keys are copied out: kFewKeys, or on a large column up to a thirty-second of its values,
// which saves passes over the whole column (the amounts of a 1 GB table took three, now two) while
// the copy stays small beside it.
uint64_t few_keys(size_t values) { return std::max<uint64_t>(kFewKeys, values / 32); }

// The keys whose top `bits` bits are `value`.
struct KeyPrefix {
  uint64_t value = 0;
  int bits = 0;

  bool holds(uint64_t key) const { return bits == 0 || key >> (64 - bits) == value; }
  size_t next_digit(uint64_t key) const { return (key >> (64 - bits - kDigitBits)) & (kDigits - 1); }
  KeyPrefix then(size_t digit) const { return {value << kDigitBits | digit, bits + kDigitBits}; }
};

// Runs visit(part, key) for the key of every value that has `prefix`, on every core.
template <typename Visit>
void for_each_key(std::span<const double> values, KeyPrefix prefix, Visit&& visit) {
  for_row_parts(values.size(), [&](size_t part, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (!is_value(values[i])) continue;
      const uint64_t key = order_key(values[i]);
      if (prefix.holds(key)) visit(part, key);
    }
  });
}

std::vector<uint32_t> digit_counts(std::span<const double> values, KeyPrefix prefix) {
  std::vector<std::vector<uint32_t>> parts(row_part_count(values.size()), std::vector<uint32_t>(kDigits));
  for_each_key(values, prefix, [&](size_t part, uint64_t key) { ++parts[part][prefix.next_digit(key)]; });
  for (size_t p = 1; p < parts.size(); ++p) {
    for (size_t d = 0; d < kDigits; ++d) parts[0][d] += parts[p][d];
  }
  return std::move(parts[0]);
}

// Ranks `low` and `high` (equal, or high = low + 1) among the `count` keys that have `prefix`.
struct Selection {
  KeyPrefix prefix;
  uint64_t low = 0;
  uint64_t high = 0;
  uint64_t count = 0;
};

// Takes further digits into the prefix while both ranks lie under the same one.
Selection narrow(std::span<const double> values, Selection s) {
  while (s.prefix.bits < 64 && s.count > few_keys(values.size())) {
    const std::vector<uint32_t> counts = digit_counts(values, s.prefix);
    size_t digit = 0;
    uint64_t below = 0;
    while (below + counts[digit] <= s.low) below += counts[digit++];
    if (s.high - below >= counts[digit]) break;
    s = {s.prefix.then(digit), s.low - below, s.high - below, counts[digit]};
  }
  return s;
}

// The keys at the two ranks of `s`.
std::pair<uint64_t, uint64_t> keys_at(std::span<const double> values, Selection s) {
  s = narrow(values, s);
  if (s.prefix.bits == 64) return {s.prefix.value, s.prefix.value};
  if (s.count > few_keys(values.size())) {  // the ranks lie under different digits: each narrowed on its own
    return {keys_at(values, {s.prefix, s.low, s.low, s.count}).first,
            keys_at(values, {s.prefix, s.high, s.high, s.count}).first};
  }
  std::vector<std::vector<uint64_t>> parts(row_part_count(values.size()));
  for_each_key(values, s.prefix, [&](size_t part, uint64_t key) { parts[part].push_back(key); });
  std::vector<uint64_t> keys;
  keys.reserve(s.count);
  for (const std::vector<uint64_t>& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  const auto high = keys.begin() + static_cast<ptrdiff_t>(s.high);
  std::nth_element(keys.begin(), high, keys.end());
  return {s.low == s.high ? *high : *std::max_element(keys.begin(), high), *high};
}

// The middle of the sorted values, or the mean of the two middle ones.
std::optional<double> median(std::span<const double> values, uint64_t count) {
  const uint64_t high = count / 2;
  const uint64_t low = count % 2 == 1 ? high : high - 1;
  const auto [low_key, high_key] = keys_at(values, {KeyPrefix{}, low, high, count});
  if (low == high) return number_of_order_key(high_key);
  return finite((number_of_order_key(low_key) + number_of_order_key(high_key)) * 0.5);
}

// `values` in measuring order, blanks among them; `count` values are not blank.
void fill_numbers(ColumnStats& stats, std::span<const double> values, uint64_t count) {
  const auto sums = [&] {
    // Of equal extremes (0 and -0) the first minimum and the last maximum are taken, as the first
    // and last of a stable sort.
    double sum = -0.0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    for (const double x : values) {
      if (!is_value(x)) continue;
      sum += x;
      if (x < min) min = x;
      if (!(x < max)) max = x;
    }
    const auto n = static_cast<double>(count);
    const double mean = sum / n;
    if (count >= 2) {
      double squares = 0;
      for (const double x : values) {
        if (is_value(x)) squares += (x - mean) * (x - mean);
      }
      stats.std = finite(std::sqrt(squares / (n - 1)));
    }
    stats.sum = finite(sum);
    stats.mean = finite(mean);
    stats.min = min;
    stats.max = max;
  };
  const auto middle = [&] { stats.median = median(values, count); };
  // The median does not depend on the order, so on a large column it is found while the sums run.
  if (row_part_count(values.size()) > 1) {
    run_side_by_side(sums, middle);
  } else {
    sums();
    middle();
  }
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

// by_file_row[file_row_at(p)] for every position p, made on every core. The reads fall across
// the whole array, so each is asked for some positions before it is taken.
template <typename FileRowAt>
MappedArray<double> gathered(const MappedArray<double>& by_file_row, FileRowAt&& file_row_at) {
  constexpr size_t kAhead = 32;
  const size_t count = by_file_row.size();
  MappedArray<double> values(count);
  values.resize(count);
  for_row_parts(count, [&](size_t, size_t begin, size_t end) {
    for (size_t p = begin; p < std::min(end, begin + kAhead); ++p) prefetch(&by_file_row[file_row_at(p)]);
    for (size_t p = begin; p < end; ++p) {
      if (p + kAhead < end) prefetch(&by_file_row[file_row_at(p + kAhead)]);
      values[p] = by_file_row[file_row_at(p)];
    }
  });
  return values;
}

// The rows describe measures: view positions `begin` to `end` - 1, column `col`.
struct Measured {
  const CsvDocument& document;
  uint64_t col = 0;
  Positions positions;

  const Table& table() const { return document.table; }
  size_t count() const { return positions.end - positions.begin; }
  bool in_table() const { return col < table().column_count(); }
  size_t row_at(size_t offset) const { return document.storage_index(positions.begin + offset); }
  uint32_t file_row_at(size_t offset) const { return table().file_row(row_at(offset)); }
};

// Whether the measured rows are the file's rows, each once, scattered across the text (a whole
// table after a sort). A table holds each file row at most once, so it is enough that there are as
// many as the file has and each is one.
bool measures_scattered_file_rows(const Measured& measured) {
  if (!measured.in_table() || measured.count() != measured.table().file_row_count()) return false;
  if (ScanOrder::mostly_forward(measured.count(), [&](size_t offset) { return measured.file_row_at(offset); })) {
    return false;
  }
  std::atomic<bool> each{true};
  for_row_parts(measured.count(), [&](size_t, size_t begin, size_t end) {
    bool lacking = false;
    for (size_t offset = begin; offset < end; ++offset) lacking |= measured.file_row_at(offset) == Table::kNoFileRow;
    if (lacking) each.store(false, std::memory_order_relaxed);
  });
  return each;
}

enum class ColumnKind { Numbers, Text };

// The numeric statistics of the file's rows scattered by a sort: the values are parsed by file row,
// front to back, and then gathered into measuring order, both on every core, with no map from file
// rows to positions and no scattered writes. Kept out of line: inlined into describe, it changed
// how the compiler built the scan of describe_positions, which then ran about a quarter slower.
[[gnu::noinline]] ColumnKind describe_file_rows(ColumnStats& stats, const Measured& measured) {
  const Table& table = measured.table();
  const size_t file_rows = table.file_row_count();
  MappedArray<double> by_file_row(file_rows);
  by_file_row.resize(file_rows);
  std::vector<uint64_t> missing(row_part_count(file_rows));
  std::atomic<bool> text{false};
  // Flattened, as are the other scans' visits below: the compiler otherwise left the cell lookup
  // or the whole visit a call per row, and the scan ran up to twice as slow.
  for_row_parts(file_rows, [&](size_t part, size_t begin, size_t end) __attribute__((flatten)) {
    for (size_t row = begin; row < end; ++row) {
      const std::string_view value = trim_white_space(table.file_cell(static_cast<uint32_t>(row), measured.col));
      if (value.empty()) {
        ++missing[part];
        by_file_row[row] = kBlank;
      } else if (!text.load(std::memory_order_relaxed)) {
        double number = 0;
        if (!parse_number(value, number) || !std::isfinite(number)) text.store(true, std::memory_order_relaxed);
        by_file_row[row] = number;
      }
    }
  });
  for (const uint64_t blanks : missing) stats.missing += blanks;
  stats.count = file_rows - stats.missing;
  if (text || stats.count == 0) return ColumnKind::Text;
  const MappedArray<double> numbers = gathered(by_file_row, [&](size_t offset) { return measured.file_row_at(offset); });
  by_file_row = {};
  fill_numbers(stats, std::span<const double>(numbers.data(), file_rows), stats.count);
  return ColumnKind::Numbers;
}

// The numeric statistics of any measured rows: every value is put at its position, so the values
// stay in measuring order whichever order the scan visits the rows in. Once a value shows the
// column is text, parsing stops.
ColumnKind describe_positions(ColumnStats& stats, const Measured& measured, const ScanOrder& scan) {
  const size_t count = measured.count();
  const Table& table = measured.table();
  const bool in_table = measured.in_table();
  const size_t col = measured.col;
  const CsvDocument& document = measured.document;
  const size_t first = measured.positions.begin;
  const auto row_at = [&document, first](size_t offset) { return document.storage_index(first + offset); };
  const auto prefetch = [&](size_t row) {
    if (in_table) table.prefetch_cell(row, col);
  };
  MappedArray<double> numbers(count);
  numbers.resize(count);
  std::vector<uint64_t> missing(scan.part_count());
  std::atomic<bool> text{false};
  const auto visit = [&](size_t part, size_t position, const ScannedRow& row) __attribute__((always_inline, flatten)) {
    const std::string_view value = in_table ? trim_white_space(row[col]) : std::string_view{};
    if (value.empty()) {
      ++missing[part];
      numbers[position] = kBlank;
    } else if (!text.load(std::memory_order_relaxed)) {
      double number = 0;
      if (!parse_number(value, number) || !std::isfinite(number)) return text.store(true, std::memory_order_relaxed);
      numbers[position] = number;
    }
  };
  scan.scan(table, row_at, prefetch, visit, [&](size_t position) { prefetch_for_write(&numbers[position]); });
  for (const uint64_t blanks : missing) stats.missing += blanks;
  stats.count = count - stats.missing;
  if (text || stats.count == 0) return ColumnKind::Text;
  fill_numbers(stats, std::span<const double>(numbers.data(), count), stats.count);
  return ColumnKind::Numbers;
}

// The text statistics, which do not depend on the order of the values.
void describe_texts(ColumnStats& stats, const Measured& measured, const ScanOrder& scan) {
  const auto row_at = [&](size_t offset) { return measured.row_at(offset); };
  const auto prefetch = [&](size_t row) {
    if (measured.in_table()) measured.table().prefetch_cell(row, measured.col);
  };
  std::vector<std::vector<std::string_view>> parts(scan.part_count());
  scan.scan(measured.table(), row_at, prefetch, [&](size_t part, size_t, const ScannedRow& row) {
    const std::string_view value = measured.in_table() ? row[measured.col] : std::string_view{};
    if (!is_blank(value)) parts[part].push_back(value);
  });
  std::vector<std::string_view> values;
  values.reserve(stats.count);
  for (const std::vector<std::string_view>& part : parts) values.insert(values.end(), part.begin(), part.end());
  fill_text(stats, values);
}

}  // namespace

ColumnStats describe(const CsvDocument& document, uint64_t col, std::optional<PositionRange> range) {
  ColumnStats stats;
  stats.column = col;
  if (col < document.table.column_count()) stats.name = document.table.headers()[col];
  const Measured measured{document, col, measured_positions(document.visible_count(), range)};
  const auto row_at = [&](size_t offset) { return measured.row_at(offset); };
  if (measures_scattered_file_rows(measured)) {
    if (describe_file_rows(stats, measured) == ColumnKind::Numbers) return stats;
    describe_texts(stats, measured, ScanOrder::of(document.table, measured.count(), row_at));
    return stats;
  }
  const ScanOrder scan = ScanOrder::of(document.table, measured.count(), row_at);
  if (describe_positions(stats, measured, scan) == ColumnKind::Text) describe_texts(stats, measured, scan);
  return stats;
}

}  // namespace veldra
