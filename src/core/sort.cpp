#include "core/sort.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "core/number.hpp"
#include "core/parallel.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"

namespace veldra {
namespace {

// The comparison is not run on the cell texts: every row gets a 64-bit key whose unsigned order
// is the column's order (the whole value for numbers, the first eight lower-cased bytes for
// text), the keys are radix sorted, and only runs of equal text prefixes are compared in full.
// Lower-casing once per cell instead of once per comparison is what makes text sorts fast.
struct SortKey {
  uint64_t key = 0;
  uint32_t row = 0;
};

// The rows split by how they sort: keyed ones by their key, then the rest in storage order.
struct Partition {
  std::vector<SortKey> keyed;
  std::vector<uint32_t> nans;
  std::vector<uint32_t> blanks;
};

constexpr unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Ascending unsigned order of the keys is ascending numeric order; -0 and 0 get the same key.
uint64_t number_key(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value + 0.0);
  return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
}

// The first eight bytes of a sort text, ASCII letters folded, zero-padded, most significant first.
uint64_t text_prefix(std::string_view text) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) {
    key = key << 8 | (i < text.size() ? fold(static_cast<unsigned char>(text[i])) : 0);
  }
  return key;
}

// Byte order of two sort texts with ASCII letters folded; a prefix goes first.
int compare_folded(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const unsigned char x = fold(static_cast<unsigned char>(a[i]));
    const unsigned char y = fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Runs classify(part, partition of that part, row) over all rows, both cores at once, and joins
// the parts' partitions in storage order.
template <typename Classify>
Partition partition_rows(size_t rows, Classify&& classify) {
  std::vector<Partition> parts(row_part_count(rows));
  for_row_parts(rows, [&](size_t part, size_t begin, size_t end) {
    for (size_t row = begin; row < end; ++row) classify(part, parts[part], static_cast<uint32_t>(row));
  });
  Partition joined = std::move(parts.front());
  for (size_t p = 1; p < parts.size(); ++p) {
    joined.keyed.insert(joined.keyed.end(), parts[p].keyed.begin(), parts[p].keyed.end());
    joined.nans.insert(joined.nans.end(), parts[p].nans.begin(), parts[p].nans.end());
    joined.blanks.insert(joined.blanks.end(), parts[p].blanks.begin(), parts[p].blanks.end());
  }
  return joined;
}

// The rows keyed by their numbers, or nothing when some non-blank cell is not a number.
std::optional<Partition> number_partition(const Table& table, size_t col) {
  std::atomic<bool> text{false};
  Partition partition = partition_rows(table.row_count(), [&](size_t, Partition& part, uint32_t row) {
    if (text.load(std::memory_order_relaxed)) return;
    const std::string_view cell = trim_white_space(table.cell(row, col));
    if (cell.empty()) return part.blanks.push_back(row);
    const std::optional<double> value = parse_number(cell);
    if (!value) return text.store(true, std::memory_order_relaxed);
    if (std::isnan(*value)) return part.nans.push_back(row);
    part.keyed.push_back({number_key(*value), row});
  });
  if (text) return std::nullopt;
  return partition;
}

// The sort text of every non-blank row: the cell itself when it is ASCII (its letters are folded
// while comparing), else its full lower-case mapping, kept in `lowered`.
struct TextKeys {
  Partition partition;
  std::vector<std::string_view> texts;           // by storage index
  std::vector<std::deque<std::string>> lowered;  // one store per part: deques keep their texts in place
};

TextKeys text_keys(const Table& table, size_t col) {
  TextKeys keys;
  keys.texts.resize(table.row_count());
  keys.lowered.resize(row_part_count(table.row_count()));
  keys.partition = partition_rows(table.row_count(), [&](size_t part_index, Partition& part, uint32_t row) {
    const std::string_view cell = table.cell(row, col);
    if (is_blank(cell)) return part.blanks.push_back(row);
    const std::string_view text = is_ascii(cell) ? cell : keys.lowered[part_index].emplace_back(to_lower_full(cell));
    keys.texts[row] = text;
    part.keyed.push_back({text_prefix(text), row});
  });
  return keys;
}

// A stable LSD radix sort on the keys, one byte per pass; a pass whose byte is the same in every
// key is skipped (number exponents and text prefixes share many bytes).
void radix_sort(std::vector<SortKey>& items) {
  std::array<std::array<size_t, 256>, 8> counts{};
  for (const SortKey& item : items) {
    for (size_t b = 0; b < 8; ++b) ++counts[b][(item.key >> (8 * b)) & 0xFF];
  }
  std::vector<SortKey> buffer(items.size());
  for (size_t b = 0; b < 8; ++b) {
    std::array<size_t, 256>& count = counts[b];
    if (std::ranges::find(count, items.size()) != count.end()) continue;
    size_t offset = 0;
    for (size_t& c : count) offset += std::exchange(c, offset);
    for (const SortKey& item : items) buffer[count[(item.key >> (8 * b)) & 0xFF]++] = item;
    items.swap(buffer);
  }
}

// Within runs of equal prefixes (which the radix sort left in storage order) orders by the whole
// texts; equal texts keep storage order.
void order_equal_prefixes(std::vector<SortKey>& items, const std::vector<std::string_view>& texts,
                          SortDirection direction) {
  const bool descending = direction == SortDirection::Descending;
  auto before = [&](const SortKey& a, const SortKey& b) {
    const int order = compare_folded(texts[a.row], texts[b.row]);
    return order != 0 ? (descending ? order > 0 : order < 0) : a.row < b.row;
  };
  for (auto run = items.begin(); run != items.end();) {
    const auto run_end = std::find_if(run, items.end(), [&](const SortKey& k) { return k.key != run->key; });
    if (run_end - run > 1) std::sort(run, run_end, before);
    run = run_end;
  }
}

void sort_keys(std::vector<SortKey>& items, SortDirection direction) {
  if (direction == SortDirection::Descending) {
    for (SortKey& item : items) item.key = ~item.key;
  }
  radix_sort(items);
}

std::vector<uint32_t> concatenate(const Partition& partition) {
  std::vector<uint32_t> order;
  order.reserve(partition.keyed.size() + partition.nans.size() + partition.blanks.size());
  for (const SortKey& item : partition.keyed) order.push_back(item.row);
  order.insert(order.end(), partition.nans.begin(), partition.nans.end());
  order.insert(order.end(), partition.blanks.begin(), partition.blanks.end());
  return order;
}

}  // namespace

std::vector<uint32_t> sorted_order(const Table& table, size_t col, SortDirection direction) {
  if (std::optional<Partition> numbers = number_partition(table, col)) {
    sort_keys(numbers->keyed, direction);
    return concatenate(*numbers);
  }
  TextKeys keys = text_keys(table, col);
  sort_keys(keys.partition.keyed, direction);
  order_equal_prefixes(keys.partition.keyed, keys.texts, direction);
  return concatenate(keys.partition);
}

}  // namespace veldra
