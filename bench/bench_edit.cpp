// Edit commands and their undo/redo on the 1 GB benchmark table (VELDRA_BENCH_DATA names its
// folder), called as the bridge calls them: JSON arguments decoded, then the handler. The table is
// read once; every benchmark leaves it as it found it. Memory figures are resident set sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/arguments.hpp"
#include "core/commands.hpp"
#include "core/file_io.hpp"

namespace veldra {
namespace {

class NoDialogs : public Dialogs {
 public:
  std::optional<DialogChoice> choose_open_file(const std::vector<FileFilter>&) override { return {}; }
  std::optional<DialogChoice> choose_save_file(const std::vector<FileFilter>&, const std::string&) override {
    return {};
  }
  bool ask(const MessageBox&) override { return false; }
};

std::string data_path(const char* file) {
  const char* folder = std::getenv("VELDRA_BENCH_DATA");
  return std::string(folder ? folder : "/work/benchdata") + "/" + file;
}

void install(CsvCache& cache, Result<LoadedTable> loaded) {
  if (!loaded) {
    std::fprintf(stderr, "benchmark table: %s\n", loaded.error().c_str());
    std::exit(1);
  }
  cache.replace(CsvDocument("", std::move(loaded->table), FileFormat{}));
}

CommandContext& big_table() {
  static NoDialogs dialogs;
  static HeldClipboard clipboard;
  static CsvCache cache;
  static CommandContext context{cache, dialogs, clipboard};
  static const bool loaded = (install(cache, read_table_file(data_path("1gb.csv"))), true);
  (void)loaded;
  return context;
}

Json run(CommandContext& context, std::string_view name, const std::string& args = "{}") {
  const CommandSpec* command = find_command(name);
  Result<Args> decoded = decode_arguments(*command, args);
  Result<Answer> result = command->handler(context, decoded.value());
  if (!result) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), result.error().c_str());
    std::exit(1);
  }
  return Json::parse(result->text);
}

double seconds_of(CommandContext& context, std::string_view name, const std::string& args = "{}") {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(run(context, name, args));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t row_count(CommandContext& context) {
  size_t rows = 0;
  (void)context.cache.with_document([&](CsvDocument& document) -> Result<bool> {
    rows = document.table.row_count();
    return true;
  });
  return rows;
}

// Times the command, its undo and its redo (the reported time is the command's; undo and redo are
// counters in microseconds), then undoes it again untimed so the table is as before. Callers fix
// the step count: left to the library, which counts only the command's microseconds, the untimed
// steps would run for minutes.
void command_with_undo(benchmark::State& state, std::string_view name, auto make_args) {
  CommandContext& context = big_table();
  double undo_seconds = 0;
  double redo_seconds = 0;
  uint64_t i = 0;
  for (auto _ : state) {
    const std::string args = make_args(i++);
    state.SetIterationTime(seconds_of(context, name, args));
    undo_seconds += seconds_of(context, "undo");
    redo_seconds += seconds_of(context, "redo");
    run(context, "undo");
  }
  const auto per_step = benchmark::Counter::kAvgIterations;
  state.counters["undo_us"] = benchmark::Counter(undo_seconds * 1e6, per_step);
  state.counters["redo_us"] = benchmark::Counter(redo_seconds * 1e6, per_step);
  state.counters["rows"] = static_cast<double>(row_count(context));
}

std::string no_args(uint64_t) { return "{}"; }

// Rows at the front are the costliest to insert or remove: every later block of the order moves.
enum Where : int64_t { kFirstRow = 0, kMiddleRow = 1 };
uint64_t row_at(benchmark::State& state) {
  return state.range(0) == kFirstRow ? 0 : row_count(big_table()) / 2;
}

void BM_UpdateCell(benchmark::State& state) {
  const uint64_t row = row_at(state);
  command_with_undo(state, "update_cell", [&](uint64_t i) {
    return Json({{"row", row}, {"col", 5}, {"value", "edited " + std::to_string(i)}}).dump();
  });
}
BENCHMARK(BM_UpdateCell)->Arg(kMiddleRow)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_UpdateHeader(benchmark::State& state) {
  command_with_undo(state, "update_header",
                    [](uint64_t i) { return Json({{"col", 3}, {"value", "name " + std::to_string(i)}}).dump(); });
}
BENCHMARK(BM_UpdateHeader)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_AddRow(benchmark::State& state) { command_with_undo(state, "add_row", no_args); }
BENCHMARK(BM_AddRow)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_DuplicateRow(benchmark::State& state) {
  const std::string args = Json({{"row", row_at(state)}}).dump();
  command_with_undo(state, "duplicate_row", [&](uint64_t) { return args; });
}
BENCHMARK(BM_DuplicateRow)->Arg(kFirstRow)->Arg(kMiddleRow)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_DeleteRow(benchmark::State& state) {
  const std::string args = Json({{"row", row_at(state)}}).dump();
  command_with_undo(state, "delete_row", [&](uint64_t) { return args; });
}
BENCHMARK(BM_DeleteRow)->Arg(kFirstRow)->Arg(kMiddleRow)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_AddColumn(benchmark::State& state) { command_with_undo(state, "add_column", no_args); }
BENCHMARK(BM_AddColumn)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_DeleteColumn(benchmark::State& state) {
  command_with_undo(state, "delete_column", [](uint64_t) { return std::string(R"({"col":0})"); });
}
BENCHMARK(BM_DeleteColumn)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_ReorderColumn(benchmark::State& state) {
  command_with_undo(state, "reorder_column", [](uint64_t) { return std::string(R"({"from":0,"to":11})"); });
}
BENCHMARK(BM_ReorderColumn)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

// A block of 10,000 rows by 10 columns, as another spreadsheet would put it on the clipboard.
std::string block_text(uint64_t variant) {
  std::string text;
  for (int r = 0; r < 10'000; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c > 0) text += '\t';
      text.append(std::to_string(variant)).append("-").append(std::to_string(r * 10 + c));
    }
    text += "\r\n";
  }
  return text;
}

void BM_PasteRange10000x10(benchmark::State& state) {
  const std::string texts[] = {block_text(1), block_text(2)};
  command_with_undo(state, "paste_range", [&](uint64_t i) {
    return Json({{"selStartRow", 1000}, {"selEndRow", 1000}, {"selStartCol", 1}, {"selEndCol", 1},
                 {"text", texts[i % 2]}})
        .dump();
  });
}
BENCHMARK(BM_PasteRange10000x10)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_CopyRange10000x10(benchmark::State& state) {
  CommandContext& context = big_table();
  const std::string args = R"({"startRow":1000,"endRow":10999,"startCol":1,"endCol":10})";
  for (auto _ : state) benchmark::DoNotOptimize(run(context, "copy_range", args));
}
BENCHMARK(BM_CopyRange10000x10)->Unit(benchmark::kMillisecond);

double resident_megabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The first million rows of the benchmark table, as their own document.
void open_million_rows(CsvCache& cache) {
  std::ifstream file(data_path("1gb.csv"), std::ios::binary);
  std::string text;
  size_t lines = 0;
  for (std::string line; lines <= 1'000'000 && std::getline(file, line); ++lines) text += line + "\n";
  install(cache, read_table_bytes(text));
}

// Resident memory while 100,000 single-cell edits run on a 1-million-row table: spread over
// distinct rows (each edited file row gets a copy of its own) and repeated on 100 rows (only the
// history could grow, and it keeps 50 entries).
void BM_MemoryCellEdits(benchmark::State& state) {
  const bool spread = state.range(0) == 1;
  for (auto _ : state) {
    NoDialogs dialogs;
    HeldClipboard clipboard;
    CsvCache cache;
    CommandContext context{cache, dialogs, clipboard};
    open_million_rows(cache);
    const size_t rows = row_count(context);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rss_mb_0"] = resident_megabytes();
    for (uint64_t i = 1; i <= 100'000; ++i) {
      const uint64_t row = spread ? (i * 7919) % rows : i % 100;
      run(context, "update_cell",
          Json({{"row", row}, {"col", i % 12}, {"value", "edit number " + std::to_string(i)}}).dump());
      if (i == 50 || i == 1'000 || i == 10'000 || i == 50'000 || i == 100'000) {
        state.counters["rss_mb_" + std::to_string(i)] = resident_megabytes();
      }
    }
  }
}
BENCHMARK(BM_MemoryCellEdits)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// Resident memory of the 1 GB table before and after deleting 11 of its 12 columns, and after 50
// deletions in all (the rest delete columns added in between). Registered last: it leaves the table
// changed.
void BM_MemoryColumnDeletions(benchmark::State& state) {
  CommandContext& context = big_table();
  for (auto _ : state) {
    state.counters["rss_mb_0"] = resident_megabytes();
    for (int i = 0; i < 11; ++i) run(context, "delete_column", R"({"col":0})");
    state.counters["rss_mb_11"] = resident_megabytes();
    for (int i = 11; i < 50; ++i) {
      run(context, "add_column");
      run(context, "delete_column", R"({"col":0})");
    }
    state.counters["rss_mb_50"] = resident_megabytes();
  }
}
BENCHMARK(BM_MemoryColumnDeletions)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace veldra
