#include "core/sort.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/mapped_array.hpp"
#include "core/number.hpp"
#include "core/parallel.hpp"
#include "core/scan_order.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"

namespace veldra {
namespace {

// The comparison is not run on the cell texts: every row gets a key whose unsigned order is the
// column's order, with the row's storage index as its last part, so keys are all different and any
// sort of them is stable. Numbers are keyed whole. Texts are keyed by 19 lower-cased bytes and how
// many bytes were left, which decides most texts from one sequential pass over the column; only
// rows whose keys tie with more text behind them are read again, for their next 19 bytes. The keys
// are split by value into one range per core and each core sorts its own range.

// A number's key and its row, compared as one 96-bit value. Packed to 12 bytes: at a gigabyte
// the items' first-touch page faults and their moves cost more than the unaligned loads.
// The key pass leaves the row out: it puts each key at the step of the scan that read it, and
// the move into buckets finds the row again from the step.
struct [[gnu::packed]] NumberItem {
  uint64_t key = 0;
  uint32_t row = 0;

  static constexpr size_t kWords = 2;
  static constexpr bool kByBytes = false;
  uint64_t word(size_t w) const { return w == 0 ? key : uint64_t{row} << 32; }
  friend bool operator<(const NumberItem& a, const NumberItem& b) {
    return a.key != b.key ? a.key < b.key : a.row < b.row;
  }
};

// A text's key: bytes 0-7 of the part keyed in `high`, bytes 8-15 in `middle`, and in `low` bytes
// 16-18, then the length byte, then the row. All in the order the comparison reads them.
struct TextItem {
  uint64_t high = 0;
  uint64_t middle = 0;
  uint64_t low = 0;

  static constexpr size_t kWords = 3;
  // Texts differ by whole characters: radix_sort takes their keys a byte at a time.
  static constexpr bool kByBytes = true;
  uint64_t word(size_t w) const { return w == 0 ? high : w == 1 ? middle : low; }
  uint32_t row() const { return static_cast<uint32_t>(low); }
  friend bool operator<(const TextItem& a, const TextItem& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.middle != b.middle) return a.middle < b.middle;
    return a.low < b.low;
  }
};

constexpr size_t kKeyBytes = 19;
// The length byte of a text with more than kKeyBytes bytes left: equal keys do not yet decide.
constexpr uint64_t kMoreText = kKeyBytes + 1;
constexpr uint64_t kRowBits = 32;

// The length byte is inverted with the rest of the key in a descending sort.
bool undecided(const TextItem& item) {
  const uint64_t length = (item.low >> kRowBits) & 0xFF;
  return length == kMoreText || length == (~kMoreText & 0xFF);
}
bool same_text_key(const TextItem& a, const TextItem& b) {
  return a.high == b.high && a.middle == b.middle && a.low >> kRowBits == b.low >> kRowBits;
}

// Every byte A-Z of `bytes` made a-z, eight at a time; other bytes, those of UTF-8 sequences
// included, stay as they are. No sum leaves its byte: each adds at most 0x3F to seven bits.
uint64_t fold_ascii_letters(uint64_t bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  const uint64_t seven_bits = bytes & (0x7F * kOnes);
  const uint64_t above_z = seven_bits + (0x7F - 'Z') * kOnes;
  const uint64_t from_a = seven_bits + (0x80 - 'A') * kOnes;
  const uint64_t capital = from_a & ~above_z & ~bytes & (0x80 * kOnes);
  return bytes | (capital >> 2);
}

// The key of `text` (lower-cased already, or ASCII with its letters still to fold) from byte
// `offset` on: kKeyBytes bytes zero-padded, then how many bytes were left, capped at kMoreText. A
// shorter text that is a prefix of a longer one has the smaller length byte, so it goes first.
TextItem text_item(std::string_view text, size_t offset, uint32_t row, SortDirection direction) {
  const std::string_view rest = text.substr(std::min(offset, text.size()));
  std::array<unsigned char, 24> bytes{};
  std::memcpy(bytes.data(), rest.data(), std::min(rest.size(), kKeyBytes));
  bytes[kKeyBytes] = static_cast<unsigned char>(std::min<uint64_t>(rest.size(), kMoreText));
  // The length byte is below 'A', so folding passes over it.
  auto word = [&](size_t at) {
    uint64_t value = 0;
    std::memcpy(&value, bytes.data() + at, 8);
    value = fold_ascii_letters(value);
    return std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
  };
  TextItem item{word(0), word(8), word(16) & ~uint64_t{0xFFFFFFFF}};
  if (direction == SortDirection::Descending) {
    item.high = ~item.high;
    item.middle = ~item.middle;
    item.low = ~item.low & ~uint64_t{0xFFFFFFFF};
  }
  item.low |= row;
  return item;
}

// The key of a step that keyed no number (a blank, a nan, a file row no longer in the table): it
// is a nan's key in either direction, so no number has it.
constexpr uint64_t kNoKey = 0;

// Ascending unsigned order of the keys is ascending numeric order; -0 and 0 get the same key.
uint64_t number_key(double value, SortDirection direction) {
  const uint64_t key = order_key(value + 0.0);
  return direction == SortDirection::Ascending ? key : ~key;
}

// Below this many items a comparison sort beats another radix pass.
constexpr size_t kRadixMinimum = 64;

// The `width` key bits of `item` from bit `at` on, the most significant first.
template <typename Item>
size_t key_bits(const Item& item, size_t at, size_t width) {
  const size_t w = at / 64;
  const size_t shift = at % 64;
  uint64_t bits = item.word(w) << shift;
  if (shift + width > 64 && w + 1 < Item::kWords) bits |= item.word(w + 1) >> (64 - shift);
  return static_cast<size_t>(bits >> (64 - width));
}

// Per key word, the bits in which some of `items` differ from `first`.
template <typename Item>
std::array<uint64_t, Item::kWords> differing_bits(std::span<const Item> items, const Item& first) {
  std::array<uint64_t, Item::kWords> differ{};
  for (const Item& item : items) {
    for (size_t w = 0; w < Item::kWords; ++w) differ[w] |= item.word(w) ^ first.word(w);
  }
  return differ;
}

// The first bit from bit `at` on (the most significant first) set in `differ`, or
// Item::kWords * 64 when there is none.
template <typename Item>
size_t first_set_bit(std::array<uint64_t, Item::kWords> differ, size_t at) {
  if (at >= Item::kWords * 64) return Item::kWords * 64;
  differ[at / 64] &= ~uint64_t{0} >> (at % 64);
  for (size_t w = at / 64; w < Item::kWords; ++w) {
    if (differ[w] != 0) return w * 64 + static_cast<size_t>(std::countl_zero(differ[w]));
  }
  return Item::kWords * 64;
}

// How many key bits one pass of radix_sort over `count` items sorts by: one or two buckets for
// every item, so that most end after one pass; only 8 for items beyond the processor's cache,
// where each further bucket costs a miss per item.
constexpr size_t kMaxPassBits = 12;
constexpr size_t kInCacheItems = size_t{1} << 14;
size_t pass_bits(size_t count) {
  return count > kInCacheItems ? 8 : std::min<size_t>(std::bit_width(count), kMaxPassBits);
}

// Sorts items in place by their key bits, most significant first (American flag sort): each pass
// moves every item into the bucket of its next few bits by swaps, without a second buffer, then
// sorts each bucket by the bits after those. Bits that are the same in every item are skipped (the
// common beginnings of texts, the zero padding of short ones, the high bits of row numbers); small
// buckets are finished by comparison. The row is part of the key, so no two items tie and the
// order is stable.
template <typename Item>
void radix_sort(std::span<Item> items, size_t at = 0) {
  if (items.size() < kRadixMinimum) return std::sort(items.begin(), items.end());
  at = first_set_bit<Item>(differing_bits<Item>(items, items.front()), at);
  if (at == Item::kWords * 64) return;
  if constexpr (Item::kByBytes) at -= at % 8;
  const size_t width = std::min(Item::kByBytes ? 8 : pass_bits(items.size()), Item::kWords * 64 - at);
  const size_t buckets = size_t{1} << width;
  const auto digit = [at, width](const Item& item) { return key_bits(item, at, width); };
  std::array<uint32_t, size_t{1} << kMaxPassBits> count;
  std::array<uint32_t, size_t{1} << kMaxPassBits> next;
  std::fill_n(count.begin(), buckets, 0);
  for (const Item& item : items) ++count[digit(item)];
  for (size_t b = 0, offset = 0; b < buckets; ++b) {
    next[b] = static_cast<uint32_t>(offset);
    offset += count[b];
  }
  for (size_t b = 0, end = 0; b < buckets; ++b) {
    end += count[b];
    while (next[b] < end) {
      Item item = items[next[b]];
      for (size_t home = digit(item); home != b; home = digit(item)) std::swap(item, items[next[home]++]);
      items[next[b]++] = item;
    }
  }
  for (size_t b = 0, begin = 0; b < buckets; begin += count[b], ++b) {
    if (count[b] > 1) radix_sort(items.subspan(begin, count[b]), at + width);
  }
}

uint32_t row_of(const NumberItem& item) { return item.row; }
uint32_t row_of(const TextItem& item) { return item.row(); }

// The rows split by how they sort: keyed ones, then those that are not ordered (nan in a numeric
// column) and the blanks, both in storage order. The keys live in a mapping of their own: on
// gigabyte tables first-touch page faults of fresh heap memory cost more than the sort itself.
template <typename Item>
struct Partition {
  MappedArray<Item> keyed;
  std::vector<uint32_t> nans;
  std::vector<uint32_t> blanks;
};

// Where the key pass puts a key: one after the other (texts, whose keys hold their rows), or at
// the step of the scan that read it, the steps without one left kNoKey (numbers).
enum class KeyPlace { Joined, AtStep };

// Where one part of the pass puts its rows; its joined keys go to its own stretch of the shared
// array. Each part's counters sit on a cache line of their own: written for every row by both
// cores, a shared line cost more than parsing the numbers.
template <typename Item>
struct alignas(64) PartSink {
  Item* keys = nullptr;
  Item* at_step = nullptr;
  size_t key_count = 0;
  size_t visited = 0;
  std::vector<uint32_t> nans;
  std::vector<uint32_t> blanks;

  void key(const Item& item) { keys[key_count++] = item; }
  void key(size_t step, const Item& item) { at_step[step] = item; }
};

constexpr size_t kCheckEvery = 1 << 14;

// The order of the key pass: by file row also when the rows are in order, since reading the cells
// straight by file row skips the lookups of the storage order and the reading ahead, which cost
// more than the rest of the pass.
ScanOrder key_pass_order(const Table& table) {
  return ScanOrder::of(table, table.row_count(), std::identity{}, VisitOrder::ByFileRow);
}

// Runs classify(sink of the part, step, row, cell) over all rows, both cores at once, in the order
// `scan` gives, and joins the parts' rows, the unkeyed ones in storage order; nothing when the work
// was cancelled or classify answered false. Joined keys are in no particular order: each holds
// its row.
template <typename Item, typename Classify>
std::optional<Partition<Item>> partition_rows(const Table& table, const ScanOrder& scan, size_t col, KeyPlace place,
                                              Work& work, Classify&& classify) {
  const size_t rows = table.row_count();
  Partition<Item> joined;
  joined.keyed.resize(scan.steps());
  std::vector<PartSink<Item>> sinks(scan.part_count());
  for (size_t part = 0; part < sinks.size(); ++part) {
    sinks[part].keys = joined.keyed.data() + row_part_begin(scan.steps(), part);
    sinks[part].at_step = joined.keyed.data();
  }
  std::atomic<size_t> done{0};
  std::atomic<bool> stopped{false};
  const auto fetch = [&](size_t row) { table.prefetch_cell(row, col); };
  scan.scan(table, std::identity{}, fetch, [&](size_t part, size_t row, const ScannedRow& cells) {
    if (++sinks[part].visited % kCheckEvery == 0) {
      if (work.cancelled()) stopped.store(true, std::memory_order_relaxed);
      work.progress("sort", done.fetch_add(kCheckEvery, std::memory_order_relaxed), 2 * rows);
    }
    if (stopped.load(std::memory_order_relaxed)) return;
    if (!classify(sinks[part], cells.step(), static_cast<uint32_t>(row), cells[col])) {
      stopped.store(true, std::memory_order_relaxed);
    }
  });
  if (stopped || work.cancelled()) return std::nullopt;
  // The keys' order does not matter, so the gap that the unkeyed rows of the parts before leave is
  // filled from the end of each part's keys instead of moving them all.
  size_t keyed = 0;
  for (PartSink<Item>& sink : sinks) {
    if (place == KeyPlace::Joined) {
      const size_t gap = static_cast<size_t>(sink.keys - (joined.keyed.data() + keyed));
      const size_t moved = std::min(gap, sink.key_count);
      std::copy_n(sink.keys + sink.key_count - moved, moved, joined.keyed.data() + keyed);
      keyed += sink.key_count;
    }
    joined.nans.insert(joined.nans.end(), sink.nans.begin(), sink.nans.end());
    joined.blanks.insert(joined.blanks.end(), sink.blanks.begin(), sink.blanks.end());
  }
  if (place == KeyPlace::Joined) joined.keyed.resize(keyed);
  if (scan.by_file_row()) {
    std::ranges::sort(joined.nans);
    std::ranges::sort(joined.blanks);
  }
  return joined;
}

// std::partition on all cores: each part partitions its own stretch, then the items left on the
// wrong side of the joined cut are swapped across it, pairing them in order. Answers the cut.
template <typename Item, typename Below>
size_t partition_in_parallel(std::span<Item> items, const Below& below) {
  const size_t parts = row_part_count(items.size());
  std::vector<size_t> cuts(parts);
  for_row_parts(items.size(), [&](size_t part, size_t begin, size_t end) {
    cuts[part] = static_cast<size_t>(std::partition(items.begin() + begin, items.begin() + end, below) - items.begin());
  });
  size_t cut = 0;
  for (size_t part = 0; part < parts; ++part) cut += cuts[part] - row_part_begin(items.size(), part);
  std::vector<std::span<Item>> high_before_cut;
  std::vector<std::span<Item>> low_after_cut;
  for (size_t part = 0; part < parts; ++part) {
    const size_t begin = row_part_begin(items.size(), part);
    const size_t end = row_part_begin(items.size(), part + 1);
    if (cuts[part] < cut) high_before_cut.push_back(items.subspan(cuts[part], std::min(end, cut) - cuts[part]));
    if (cuts[part] > cut) low_after_cut.push_back(items.subspan(std::max(begin, cut), cuts[part] - std::max(begin, cut)));
  }
  for (size_t a = 0, b = 0; a < high_before_cut.size() && b < low_after_cut.size();) {
    std::span<Item>& high = high_before_cut[a];
    std::span<Item>& low = low_after_cut[b];
    const size_t count = std::min(high.size(), low.size());
    std::swap_ranges(high.begin(), high.begin() + count, low.begin());
    high = high.subspan(count);
    low = low.subspan(count);
    a += high.empty();
    b += low.empty();
  }
  return cut;
}

// Splits `items` by value into one range per part: every key of a range is below every key of
// the next. The bounds are quantiles of an even sample, so the ranges come out about equal. A
// bound that would cut through texts whose keys tie undecided is moved to the start of that tie,
// so each tie lies in one range and is ordered there.
template <typename Item>
std::vector<std::span<Item>> split_by_value(std::span<Item> items, size_t parts) {
  if (parts <= 1) return {items};
  constexpr size_t kSample = 255;
  std::vector<Item> sample;
  for (size_t i = 0; i < kSample; ++i) sample.push_back(items[items.size() * i / kSample]);
  std::sort(sample.begin(), sample.end());
  std::vector<std::span<Item>> ranges;
  auto rest = items.begin();
  for (size_t p = 1; p < parts; ++p) {
    Item bound = sample[kSample * p / parts];
    if constexpr (std::is_same_v<Item, TextItem>) {
      if (undecided(bound)) bound.low &= ~uint64_t{0xFFFFFFFF};
    }
    const std::span<Item> unsplit(rest, items.end());
    const auto cut = rest + partition_in_parallel(unsplit, [&](const Item& item) { return item < bound; });
    ranges.emplace_back(rest, cut);
    rest = cut;
  }
  ranges.emplace_back(rest, items.end());
  return ranges;
}

// Orders runs of texts whose keys tie undecided by their next bytes, run by run and deeper while
// they still tie. `text_of(row)` is the row's sort text.
template <typename TextOf>
void order_ties(std::span<TextItem> items, size_t depth, SortDirection direction, const TextOf& text_of) {
  for (size_t start = 0; start < items.size();) {
    size_t end = start + 1;
    while (end < items.size() && same_text_key(items[start], items[end])) ++end;
    if (end - start > 1 && undecided(items[start])) {
      const std::span<TextItem> run = items.subspan(start, end - start);
      for (TextItem& item : run) {
        const uint32_t row = item.row();
        item = text_item(text_of(row), kKeyBytes * depth, row, direction);
      }
      radix_sort(run);
      order_ties(run, depth + 1, direction, text_of);
    }
    start = end;
  }
}

// Buckets of sorted keys, each part's run of them sorted by one core.
template <typename Item>
struct BucketRuns {
  std::vector<std::vector<std::span<Item>>> runs;  // per part, its buckets in order
  size_t sorted_bits = 0;                          // the key bits every bucket is ordered by already
};

// The keyed numbers moved into buckets, in one array as many as the keys.
struct MovedNumbers {
  MappedArray<NumberItem> items;
  BucketRuns<NumberItem> buckets;
};

// Moves the numbers keyed at the steps of `scan` into one array, ordered stably by up to 20 key bits
// from the first that varies, each core counting and then moving its own stretch of steps: one
// pass in which reads and writes both stream, where a pass in place waits on memory for every item.
// So many buckets leave each small enough to be sorted in the processor's cache, even when the
// values crowd into a few exponents. Each part then gets a run of whole buckets holding about its
// share of the items.
MovedNumbers move_into_buckets(std::span<const uint64_t> at_step, const ScanOrder& scan, size_t rows) {
  const size_t steps = at_step.size();
  const size_t parts = row_part_count(steps);
  const auto item_at = [&](size_t step) { return NumberItem{at_step[step], static_cast<uint32_t>(scan.position_at(step))}; };
  const auto for_each_item = [&](size_t begin, size_t end, const auto& use) {
    for (size_t step = begin; step < end; ++step) {
      if (at_step[step] != kNoKey) use(item_at(step));
    }
  };
  const auto first = std::ranges::find_if(at_step, [](uint64_t key) { return key != kNoKey; });
  const uint64_t first_key = first == at_step.end() ? kNoKey : *first;
  std::vector<std::array<uint64_t, NumberItem::kWords>> differ(parts);
  std::vector<size_t> keyed(parts);
  for_row_parts(steps, [&](size_t part, size_t begin, size_t end) {
    for (size_t step = begin; step < end; ++step) {
      const uint64_t key = at_step[step];
      differ[part][0] |= key == kNoKey ? 0 : key ^ first_key;
      keyed[part] += key != kNoKey;
    }
  });
  size_t count = 0;
  for (size_t part = 0; part < parts; ++part) {
    differ[0][0] |= differ[part][0];
    count += keyed[part];
  }
  // The rows are all different: every bit a row number can have counts as varying, which matters
  // only when all keys are the same.
  differ[0][1] = ((uint64_t{1} << std::bit_width(rows)) - 1) << kRowBits;
  MovedNumbers moved{MappedArray<NumberItem>(count), {}};
  moved.items.resize(count);
  const std::span<NumberItem> items(moved.items.begin(), count);
  if (count < 2) {
    for_each_item(0, steps, [&](const NumberItem& item) { items[0] = item; });
    moved.buckets = {{{items}}, 0};
    return moved;
  }
  const size_t at = first_set_bit<NumberItem>(differ[0], 0);
  const size_t width = std::min<size_t>(std::clamp<size_t>(std::bit_width(count), 11, 23) - 3, NumberItem::kWords * 64 - at);
  const auto digit = [&](const NumberItem& item) { return key_bits(item, at, width); };
  // Counts in mappings of their own: fresh pages read as zero, so they need no clearing pass.
  std::vector<MappedArray<uint32_t>> next(parts);
  for_row_parts(steps, [&](size_t part, size_t begin, size_t end) {
    next[part].resize(size_t{1} << width);
    for_each_item(begin, end, [&](const NumberItem& item) { ++next[part][digit(item)]; });
  });
  moved.buckets = {std::vector<std::vector<std::span<NumberItem>>>(parts), at + width};
  for (size_t d = 0, offset = 0, part = 0; d < next[0].size(); ++d) {
    const size_t begin = offset;
    for (MappedArray<uint32_t>& counts : next) offset += std::exchange(counts[d], static_cast<uint32_t>(offset));
    if (offset == begin) continue;
    while (part + 1 < parts && begin >= count * (part + 1) / parts) ++part;
    moved.buckets.runs[part].push_back(items.subspan(begin, offset - begin));
  }
  for_row_parts(steps, [&](size_t part, size_t begin, size_t end) {
    for_each_item(begin, end, [&](const NumberItem& item) { items[next[part][digit(item)]++] = item; });
  });
  return moved;
}

// Sorts every part's buckets on a core of its own and lists their rows in `order` at the place the
// bucket has among `items`; `finish(bucket)` runs on each sorted bucket first. False when the work
// was cancelled.
template <typename Item, typename Finish>
bool sort_buckets(const BucketRuns<Item>& buckets, const Item* items, std::span<uint32_t> order, Work& work,
                  Finish&& finish) {
  std::atomic<size_t> sorted{0};
  for_row_parts(buckets.runs.size() * kRowsPerPart, [&](size_t part, size_t, size_t) {
    for (const std::span<Item> bucket : buckets.runs[part]) {
      if (work.cancelled()) return;
      radix_sort(bucket, buckets.sorted_bits);
      finish(bucket);
      const size_t first = static_cast<size_t>(bucket.data() - items);
      for (size_t i = 0; i < bucket.size(); ++i) order[first + i] = row_of(bucket[i]);
      work.progress("sort", order.size() + sorted.fetch_add(bucket.size()) + bucket.size(), 2 * order.size());
    }
  });
  return !work.cancelled();
}

// The rows that have no key follow the keyed ones in `order`: the nans, then the blanks.
template <typename Item>
void list_unkeyed_rows(const Partition<Item>& partition, size_t keyed, std::span<uint32_t> order) {
  std::ranges::copy(partition.nans, order.begin() + static_cast<ptrdiff_t>(keyed));
  std::ranges::copy(partition.blanks, order.begin() + static_cast<ptrdiff_t>(keyed + partition.nans.size()));
}

// Numbers are sorted through a second array: their keys are small enough that it costs less than
// sorting in place. The order is then written over the keys by step, whose pages are in memory;
// the rest of them, and the second array, stay with it for what the caller makes next.
Result<SortOrder> sort_numbers(Partition<uint64_t>& partition, const ScanOrder& scan, size_t rows, Work& work) {
  MovedNumbers moved = move_into_buckets(std::span(partition.keyed.begin(), partition.keyed.size()), scan, rows);
  const size_t keyed = moved.items.size();
  SortOrder order{std::move(partition.keyed).reused_as<uint32_t>(), {}};
  order.rows.resize(rows);
  const std::span<uint32_t> listed(order.rows.begin(), rows);
  if (!sort_buckets(moved.buckets, moved.items.data(), listed, work, [](std::span<NumberItem>) {})) {
    return cancelled_error();
  }
  list_unkeyed_rows(partition, keyed, listed);
  order.room = std::move(moved.items).reused_as<uint32_t>();
  return order;
}

// Texts are sorted in place (their keys are twice the size of a number's): split by value into
// one range per core, each sorted from its first byte. `finish(range)` orders the range's ties.
template <typename Finish>
Result<SortOrder> sort_texts(Partition<TextItem>& partition, Work& work, Finish&& finish) {
  const size_t keyed = partition.keyed.size();
  const size_t rows = keyed + partition.nans.size() + partition.blanks.size();
  BucketRuns<TextItem> ranges;
  for (const std::span<TextItem> range : split_by_value(std::span(partition.keyed.begin(), keyed), row_part_count(keyed))) {
    ranges.runs.push_back({range});
  }
  SortOrder order{MappedArray<uint32_t>(rows), {}};
  order.rows.resize(rows);
  if (!sort_buckets(ranges, partition.keyed.data(), std::span(order.rows.begin(), rows), work, finish)) {
    return cancelled_error();
  }
  list_unkeyed_rows(partition, keyed, std::span(order.rows.begin(), rows));
  return order;
}

// The rows keyed by their numbers at the steps of `scan`, or nothing when some non-blank cell is
// not a number. Steps that visit no row keep the zero of fresh pages, kNoKey.
std::optional<Partition<uint64_t>> number_partition(const Table& table, const ScanOrder& scan, size_t col,
                                                    SortDirection direction, Work& work) {
  return partition_rows<uint64_t>(table, scan, col, KeyPlace::AtStep, work,
                                  [&](PartSink<uint64_t>& part, size_t step, uint32_t row, std::string_view text) {
    const std::string_view cell = trim_white_space(text);
    if (cell.empty()) {
      part.key(step, kNoKey);
      part.blanks.push_back(row);
      return true;
    }
    const std::optional<double> value = parse_number(cell);
    if (!value) return false;
    if (std::isnan(*value)) {
      part.key(step, kNoKey);
      part.nans.push_back(row);
    } else {
      part.key(step, number_key(*value, direction));
    }
    return true;
  });
}

// What a text cell is compared by: ASCII texts as they are (the keys fold their letters), others
// by their full lower-case mapping, made in `lowered`.
std::string_view sort_text(std::string_view cell, std::string& lowered) {
  if (is_ascii(cell)) return cell;
  lowered = to_lower_full(cell);
  return lowered;
}

std::optional<Partition<TextItem>> text_partition(const Table& table, size_t col, SortDirection direction,
                                                  Work& work) {
  return partition_rows<TextItem>(table, key_pass_order(table), col, KeyPlace::Joined, work,
                                  [&](PartSink<TextItem>& part, size_t, uint32_t row, std::string_view cell) {
    if (is_blank(cell)) {
      part.blanks.push_back(row);
    } else {
      std::string lowered;
      part.key(text_item(sort_text(cell, lowered), 0, row, direction));
    }
    return true;
  });
}

}  // namespace

Result<SortOrder> sorted_order(const Table& table, size_t col, SortDirection direction, Work& work) {
  {
    const ScanOrder scan = key_pass_order(table);
    if (std::optional<Partition<uint64_t>> numbers = number_partition(table, scan, col, direction, work)) {
      return sort_numbers(*numbers, scan, table.row_count(), work);
    }
  }
  if (work.cancelled()) return cancelled_error();
  std::optional<Partition<TextItem>> texts = text_partition(table, col, direction, work);
  if (!texts) return cancelled_error();
  return sort_texts(*texts, work, [&](std::span<TextItem> range) {
    std::string lowered;
    order_ties(range, 1, direction, [&](uint32_t row) { return sort_text(table.cell(row, col), lowered); });
  });
}

}  // namespace veldra
