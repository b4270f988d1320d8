// Search, replace, sort, filters and statistics on the generated benchmark table (VELDRA_BENCH_DATA
// names its folder; VELDRA_BENCH_TABLE the file, 1gb.csv by default). The table is read once.
// Columns used: 3 amount (numbers), 5 customer (text), 8 description (free text).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/file_io.hpp"
#include "core/model.hpp"
#include "core/search.hpp"
#include "core/sort.hpp"
#include "core/stats.hpp"

namespace veldra {
namespace {

constexpr size_t kAmount = 3;
constexpr size_t kCustomer = 5;
constexpr size_t kDescription = 8;

std::string table_path() {
  const char* folder = std::getenv("VELDRA_BENCH_DATA");
  const char* file = std::getenv("VELDRA_BENCH_TABLE");
  return std::string(folder ? folder : "/work/benchdata") + "/" + (file ? file : "1gb.csv");
}

CsvDocument& document() {
  static CsvDocument loaded = [] {
    Result<LoadedTable> table = read_table_file(table_path());
    if (!table) {
      std::fprintf(stderr, "%s: %s\n", table_path().c_str(), table.error().c_str());
      std::exit(1);
    }
    return CsvDocument(table_path(), std::move(table->table), table->format);
  }();
  return loaded;
}

// CPU seconds used by the whole process (every thread). On a shared machine the wall time mostly
// measures the other users; this is what the operation itself costs.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the benchmark loop and reports the process CPU seconds per iteration beside the times.
template <typename Operation>
void measure(benchmark::State& state, Operation&& operation) {
  const double start = process_cpu_seconds();
  for (auto _ : state) operation();
  state.counters["cpu_s"] = (process_cpu_seconds() - start) / static_cast<double>(state.iterations());
}

void set_rows(benchmark::State& state, const Table& table) {
  state.counters["rows"] = static_cast<double>(table.row_count());
}

// Benchmarks with the argument 1 run on rows in a shuffled storage order, as after a sort by an
// unrelated column: a scan in storage order then visits the file's rows scattered over its whole
// text. The order is put back afterwards.
class ScatteredRows {
 public:
  ScatteredRows(Table& table, const benchmark::State& state) : table_(table) {
    if (state.range(0) == 0) return;
    order_.resize(table.row_count());
    std::iota(order_.begin(), order_.end(), 0u);
    std::shuffle(order_.begin(), order_.end(), std::mt19937(7));
    table_.permute_rows(order_);
  }
  ~ScatteredRows() {
    if (order_.empty()) return;
    std::vector<uint32_t> inverse(order_.size());
    for (size_t i = 0; i < order_.size(); ++i) inverse[order_[i]] = static_cast<uint32_t>(i);
    table_.permute_rows(inverse);
  }
  ScatteredRows(const ScatteredRows&) = delete;
  ScatteredRows& operator=(const ScatteredRows&) = delete;

 private:
  Table& table_;
  std::vector<uint32_t> order_;
};

// The cell lookup every scan is built on: each cell of every row, the lengths summed.
void BM_ReadEveryCell(benchmark::State& state) {
  const Table& table = document().table;
  const ScatteredRows scattered(document().table, state);
  measure(state, [&] {
    size_t bytes = 0;
    for (size_t r = 0; r < table.row_count(); ++r) {
      for (size_t c = 0; c < table.column_count(); ++c) bytes += table.cell(r, c).size();
    }
    benchmark::DoNotOptimize(bytes);
  });
  set_rows(state, table);
}
BENCHMARK(BM_ReadEveryCell)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortOrderNumeric(benchmark::State& state) {
  const Table& table = document().table;  // read before the clock starts
  const ScatteredRows scattered(document().table, state);
  measure(state, [&] { benchmark::DoNotOptimize(sorted_order(table, kAmount, SortDirection::Ascending).value()); });
  set_rows(state, table);
}
BENCHMARK(BM_SortOrderNumeric)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortOrderText(benchmark::State& state) {
  const Table& table = document().table;
  const ScatteredRows scattered(document().table, state);
  measure(state, [&] { benchmark::DoNotOptimize(sorted_order(table, kCustomer, SortDirection::Ascending).value()); });
  set_rows(state, table);
}
BENCHMARK(BM_SortOrderText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The filter recomputation that runs after every edit while the filter is set.
void BM_FilterContainsOneColumn(benchmark::State& state) {
  CsvDocument& doc = document();
  const ScatteredRows scattered(doc.table, state);
  doc.filters = {{kDescription, FilterOp::Contains, "urgent"}};
  measure(state, [&] { doc.refresh_view(); });
  state.counters["passing"] = static_cast<double>(doc.view->size());
  doc.filters.clear();
  doc.refresh_view();
}
BENCHMARK(BM_FilterContainsOneColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchRareText(benchmark::State& state) {
  const Table& table = document().table;
  const ScatteredRows scattered(document().table, state);
  size_t hits = 0;
  measure(state, [&] { hits = search_cells(table, "Zebra", CaseMode::Insensitive).size(); });
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SearchRareText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A letter in most cells: tens of millions of hits, kept as one bit per cell.
void BM_SearchCommonTextKeepingHits(benchmark::State& state) {
  const Table& table = document().table;
  uint64_t hits = 0;
  measure(state, [&] { hits = HitSet::find(table, "e", CaseMode::Insensitive, unwatched_work()).value().total(); });
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SearchCommonTextKeepingHits)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step from hits spread over the whole table, as Enter in the search bar asks for.
void BM_StepThroughManyHits(benchmark::State& state) {
  const Table& table = document().table;
  static const HitSet hits = HitSet::find(table, "e", CaseMode::Insensitive, unwatched_work()).value();
  const ShownRows shown(nullptr, table.row_count());
  uint64_t from = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(step_hits(hits, shown, from, StepDirection::Forward));
    from = (from + 7'919'993) % hits.total();
  }
}
BENCHMARK(BM_StepThroughManyHits)->Unit(benchmark::kMicrosecond);

void BM_DescribeNumeric(benchmark::State& state) {
  const CsvDocument& doc = document();
  const ScatteredRows scattered(document().table, state);
  measure(state, [&] { benchmark::DoNotOptimize(describe(doc, kAmount, std::nullopt)); });
  set_rows(state, doc.table);
}
BENCHMARK(BM_DescribeNumeric)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs last: it turns file rows into edited rows, which would change what the others measure.
// One category in six rows: about 1.4% of all cells. The second run turns them back, so both the
// first change of a file row and a change of an already edited row are measured.
void BM_ReplaceAllOnePercent(benchmark::State& state) {
  CsvDocument& doc = document();
  size_t changed = 0;
  bool forward = true;
  measure(state, [&] {
    const std::string find = forward ? "Training" : "Coaching";
    const std::string replace = forward ? "Coaching" : "Training";
    ReplacedCells cells = cells_to_replace(doc.table, find, CaseMode::Sensitive, unwatched_work()).value();
    changed = cells.size();
    apply_and_record(doc.history, doc.table, {ReplaceAll{find, replace, true, std::move(cells)}});
    forward = !forward;
  });
  state.counters["changed"] = static_cast<double>(changed);
}
BENCHMARK(BM_ReplaceAllOnePercent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace veldra
