// Throughput of file decoding and of cell matching, on data shaped like real tables.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/encoding.hpp"
#include "core/text.hpp"

namespace veldra {
namespace {

// Times UTF-8 checking, decoding of whole files to text, and searching and replacing in cells, all
// on data made in memory. Each benchmark builds its input before its loop, so only the calls
// inside the loop are timed. File benchmarks run on CSV text of at least this many bytes (64 MiB
// before any re-encoding) and report bytes per second; those on a list of short cells report cells
// per second. Results go through DoNotOptimize, as the compiler could otherwise drop work whose
// result is unused.
constexpr std::size_t kFileBytes = 64 << 20;

// One CSV record per person; `name` sets how much non-ASCII text the file holds.
std::string csv_file(std::string_view name) {
  std::string file;
  // The loop ends on a whole record, so the text overshoots the target by less than one record.
  // With "John Smith" a record is 7 + 10 + 61 = 78 bytes, so the spare 256 bytes avoid a last
  // reallocation.
  file.reserve(kFileBytes + 256);
  for (int row = 0; file.size() < kFileBytes; ++row) {
    file += std::to_string(100000 + row) + ",";
    // Appended as raw bytes, so the name also decides the file's encoding; everything else in the
    // record is ASCII.
    file += name;
    file += ",someone.smith@example.com,2024-01-15,Springfield,\"42,50\",ok\n";
  }
  return file;
}

std::vector<std::string> cells() {
  const std::string_view samples[] = {
      "100234", "John Smith", "john.smith@example.com", "2024-01-15", "Springfield", "42.50",
      "Renée Dupont", "Main Street 12", "", "Zoë", "order shipped on time", "N/A",
  };
  std::vector<std::string> all;
  // The twelve samples repeat in order; 1,000,000 leaves a remainder of 4, so the first four occur
  // 83,334 times and the others 83,333.
  for (int i = 0; i < 1'000'000; ++i) all.emplace_back(samples[i % std::size(samples)]);
  return all;
}

void BM_IsValidUtf8Ascii(benchmark::State& state) {
  const std::string file = csv_file("John Smith");
  for (auto _ : state) benchmark::DoNotOptimize(is_valid_utf8(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_IsValidUtf8Ascii);

void BM_IsValidUtf8Accented(benchmark::State& state) {
  const std::string file = csv_file("Renée Zoë Müller");
  for (auto _ : state) benchmark::DoNotOptimize(is_valid_utf8(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_IsValidUtf8Accented);

void BM_IsValidUtf8Cyrillic(benchmark::State& state) {
  // The 20 letters take two bytes each, so 40 of a record's 110 bytes are non-ASCII, in long runs;
  // the accented name has only three such letters, each on its own.
  const std::string file = csv_file("Сергей Иванович Петров");
  for (auto _ : state) benchmark::DoNotOptimize(is_valid_utf8(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_IsValidUtf8Cyrillic);

void BM_DecodeWindows1252(benchmark::State& state) {
  // The literal is split after \xE9 because a hex escape takes every hex digit that follows, and
  // the next letter, e, is one. An E9 byte followed by a plain letter is not valid UTF-8.
  const std::string file = csv_file("Ren\xE9" "e Zo\xEB M\xFCller \x80");
  for (auto _ : state) benchmark::DoNotOptimize(decode_file_bytes(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DecodeWindows1252)->Unit(benchmark::kMillisecond);

void BM_DecodeUtf16Le(benchmark::State& state) {
  const std::string ascii = csv_file("John Smith");
  std::string file = "\xFF\xFE";
  // An ASCII character in little-endian UTF-16 is its own byte followed by a zero byte. With the
  // two-byte order mark the input is about 128 MiB, and the throughput counts these encoded bytes.
  for (const char c : ascii) file += {c, '\0'};
  for (auto _ : state) benchmark::DoNotOptimize(decode_file_bytes(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DecodeUtf16Le)->Unit(benchmark::kMillisecond);

// Argument 0 scans case-sensitively, 1 ignoring case; the needle occurs in one cell of six.
void BM_ContainsMatchOverCells(benchmark::State& state) {
  const std::vector<std::string> all = cells();
  const CaseMode mode = state.range(0) == 0 ? CaseMode::Sensitive : CaseMode::Insensitive;
  for (auto _ : state) {
    std::size_t hits = 0;
    // Only "John Smith" holds the needle in this case; ignoring case, the e-mail address matches
    // too, which makes two samples of twelve.
    for (const std::string& cell : all) hits += contains_match(cell, "Smith", mode);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_ContainsMatchOverCells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_NeedleMatcherOverCells(benchmark::State& state) {
  const std::vector<std::string> all = cells();
  // Built once outside the loop, so its construction is not timed, whereas contains_match is
  // handed the needle for every cell.
  const NeedleMatcher matcher("Smith", state.range(0) == 0 ? CaseMode::Sensitive : CaseMode::Insensitive);
  for (auto _ : state) {
    std::size_t hits = 0;
    for (const std::string& cell : all) hits += matcher.contains(cell);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_NeedleMatcherOverCells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A needle that is rare in the text: the scan for its first byte does all the work.
void BM_NeedleMatcherOverLongText(benchmark::State& state) {
  const std::string text = csv_file("John Smith");
  // No record contains a z, so there is no early match to cut the scan short, and counting the
  // whole text as processed is right.
  const NeedleMatcher matcher("zebra", state.range(0) == 0 ? CaseMode::Sensitive : CaseMode::Insensitive);
  for (auto _ : state) benchmark::DoNotOptimize(matcher.contains(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NeedleMatcherOverLongText)->Arg(0)->Arg(1);

void BM_ReplaceMatchesOverCells(benchmark::State& state) {
  const std::vector<std::string> all = cells();
  const CaseMode mode = state.range(0) == 0 ? CaseMode::Sensitive : CaseMode::Insensitive;
  for (auto _ : state) {
    std::size_t changed = 0;
    // The lower-case needle matches only the e-mail address when case counts, and "John Smith" as
    // well when it does not. The replaced text is discarded, but producing it is part of the time.
    for (const std::string& cell : all) changed += replace_matches(cell, "smith", "Smyth", mode).has_value();
    benchmark::DoNotOptimize(changed);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_ReplaceMatchesOverCells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veldra
