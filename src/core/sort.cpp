#include "core/sort.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <cmath>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/mapped_array.hpp"
#include "core/number.hpp"
#include "core/parallel.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"

namespace veldra {
namespace {

// The comparison is not run on the cell texts: every row gets a 64-bit key whose unsigned order
// is the column's order (the whole value for numbers, the first eight lower-cased bytes for
// text), the keys are radix sorted, and only runs of equal text prefixes are ordered further, by
// the next eight bytes at a time. Lower-casing once per cell instead of once per comparison is what
// makes text sorts fast.
struct SortKey {
  uint64_t key = 0;
  uint32_t row = 0;
};

// The rows split by how they sort: keyed ones by their key, then the rest in storage order. The
// keys live in mappings of their own: on gigabyte tables, first-touch page faults of fresh heap
// memory cost more than the sort itself.
struct Partition {
  MappedArray<SortKey> keyed;
  std::vector<uint32_t> nans;
  std::vector<uint32_t> blanks;
};

// Where one part of the pass puts its rows; its keys go to its own stretch of the shared array.
struct PartSink {
  SortKey* keys = nullptr;
  size_t key_count = 0;
  std::vector<uint32_t> nans;
  std::vector<uint32_t> blanks;

  void key(uint64_t key, uint32_t row) { keys[key_count++] = {key, row}; }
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

std::span<SortKey> keys_of(Partition& partition) { return {partition.keyed.begin(), partition.keyed.end()}; }
std::span<SortKey> scratch_span(MappedArray<SortKey>& scratch) { return {scratch.begin(), scratch.end()}; }

// Runs classify(part, sink of that part, row) over all rows, both cores at once, and joins the
// parts' rows in storage order.
template <typename Classify>
Partition partition_rows(size_t rows, Classify&& classify) {
  Partition joined;
  joined.keyed.resize(rows);
  std::vector<PartSink> sinks(row_part_count(rows));
  for_row_parts(rows, [&](size_t part, size_t begin, size_t end) {
    PartSink& sink = sinks[part];
    sink.keys = joined.keyed.data() + begin;
    for (size_t row = begin; row < end; ++row) classify(part, sink, static_cast<uint32_t>(row));
  });
  size_t keyed = 0;
  for (PartSink& sink : sinks) {
    std::memmove(joined.keyed.data() + keyed, sink.keys, sink.key_count * sizeof(SortKey));
    keyed += sink.key_count;
    joined.nans.insert(joined.nans.end(), sink.nans.begin(), sink.nans.end());
    joined.blanks.insert(joined.blanks.end(), sink.blanks.begin(), sink.blanks.end());
  }
  joined.keyed.resize(keyed);
  return joined;
}

// The rows keyed by their numbers, or nothing when some non-blank cell is not a number.
std::optional<Partition> number_partition(const Table& table, size_t col) {
  std::atomic<bool> text{false};
  Partition partition = partition_rows(table.row_count(), [&](size_t, PartSink& part, uint32_t row) {
    if (text.load(std::memory_order_relaxed)) return;
    const std::string_view cell = trim_white_space(table.cell(row, col));
    if (cell.empty()) return part.blanks.push_back(row);
    const std::optional<double> value = parse_number(cell);
    if (!value) return text.store(true, std::memory_order_relaxed);
    if (std::isnan(*value)) return part.nans.push_back(row);
    part.key(number_key(*value), row);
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
  keys.partition = partition_rows(table.row_count(), [&](size_t part_index, PartSink& part, uint32_t row) {
    const std::string_view cell = table.cell(row, col);
    if (is_blank(cell)) return part.blanks.push_back(row);
    const std::string_view text = is_ascii(cell) ? cell : keys.lowered[part_index].emplace_back(to_lower_full(cell));
    keys.texts[row] = text;
    part.key(text_prefix(text), row);
  });
  return keys;
}

// A stable LSD radix sort on the keys, one byte per pass, through `scratch` (as long as `items`);
// a pass whose byte is the same in every key is skipped (number exponents and text prefixes share
// many bytes).
void radix_sort(std::span<SortKey> items, std::span<SortKey> scratch) {
  std::array<std::array<size_t, 256>, 8> counts{};
  for (const SortKey& item : items) {
    for (size_t b = 0; b < 8; ++b) ++counts[b][(item.key >> (8 * b)) & 0xFF];
  }
  std::span<SortKey> from = items;
  std::span<SortKey> to = scratch;
  for (size_t b = 0; b < 8; ++b) {
    std::array<size_t, 256>& count = counts[b];
    if (std::ranges::find(count, items.size()) != count.end()) continue;
    size_t offset = 0;
    for (size_t& c : count) offset += std::exchange(c, offset);
    for (const SortKey& item : from) to[count[(item.key >> (8 * b)) & 0xFF]++] = item;
    std::swap(from, to);
  }
  if (from.data() != items.data()) std::ranges::copy(from, items.begin());
}

// Below this many keys a comparison sort beats the radix sort's fixed cost.
constexpr size_t kRadixMinimum = 512;

// Sorts by key, ties in storage order; the keys come in storage order.
void sort_by_key(std::span<SortKey> items, std::span<SortKey> scratch) {
  if (items.size() >= kRadixMinimum) return radix_sort(items, scratch.first(items.size()));
  std::sort(items.begin(), items.end(), [](const SortKey& a, const SortKey& b) {
    return a.key != b.key ? a.key < b.key : a.row < b.row;
  });
}

void order_equal_keys(std::span<SortKey> items, std::span<SortKey> scratch, const std::vector<std::string_view>& texts,
                      size_t depth, SortDirection direction);

// Orders `run`, whose texts agree on their first 8 * depth folded bytes, by the next eight bytes,
// and each group that agrees on those too by the eight after them, and so on; texts used up
// entirely go by length (a prefix first). Equal texts keep storage order.
void order_run(std::span<SortKey> run, std::span<SortKey> scratch, const std::vector<std::string_view>& texts,
               size_t depth, SortDirection direction) {
  const size_t offset = 8 * depth;
  const bool used_up = std::ranges::all_of(run, [&](const SortKey& k) { return texts[k.row].size() <= offset; });
  for (SortKey& item : run) {
    const std::string_view text = texts[item.row];
    item.key = used_up ? text.size() : text_prefix(text.substr(std::min(offset, text.size())));
    if (direction == SortDirection::Descending) item.key = ~item.key;
  }
  sort_by_key(run, scratch);
  if (!used_up) order_equal_keys(run, scratch, texts, depth + 1, direction);
}

// Orders each group of equal keys further by the texts past the bytes the keys cover.
void order_equal_keys(std::span<SortKey> items, std::span<SortKey> scratch, const std::vector<std::string_view>& texts,
                      size_t depth, SortDirection direction) {
  for (auto run = items.begin(); run != items.end();) {
    const auto run_end = std::find_if(run, items.end(), [&](const SortKey& k) { return k.key != run->key; });
    if (run_end - run > 1) order_run(std::span<SortKey>(run, run_end), scratch, texts, depth, direction);
    run = run_end;
  }
}

// Sorts the keys in the direction asked for, ties in storage order.
void sort_keys(std::span<SortKey> items, std::span<SortKey> scratch, SortDirection direction) {
  if (direction == SortDirection::Descending) {
    for (SortKey& item : items) item.key = ~item.key;
  }
  sort_by_key(items, scratch);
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
  MappedArray<SortKey> scratch(table.row_count());
  scratch.resize(table.row_count());
  if (std::optional<Partition> numbers = number_partition(table, col)) {
    sort_keys(keys_of(*numbers), scratch_span(scratch), direction);
    return concatenate(*numbers);
  }
  TextKeys keys = text_keys(table, col);
  sort_keys(keys_of(keys.partition), scratch_span(scratch), direction);
  order_equal_keys(keys_of(keys.partition), scratch_span(scratch), keys.texts, 1, direction);
  return concatenate(keys.partition);
}

}  // namespace veldra
