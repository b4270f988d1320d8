// The benchmark binary's entry point, and benchmarks of reading windows of rows through the
// bridge (JSON in and out, as the page calls it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "core/bridge.hpp"

namespace {

class NoDialogs : public veldra::Dialogs {
 public:
  std::optional<veldra::DialogChoice> choose_open_file(const std::vector<veldra::FileFilter>&) override { return {}; }
  std::optional<veldra::DialogChoice> choose_save_file(const std::vector<veldra::FileFilter>&,
                                                       const std::string&) override {
    return {};
  }
  bool ask(const veldra::MessageBox&) override { return false; }
};

// One bridge with the 100 MB benchmark table open, shared by the benchmarks of this file.
veldra::Bridge& bridge_with_table() {
  static NoDialogs dialogs;
  static veldra::HeldClipboard clipboard;
  static veldra::Bridge bridge(dialogs, clipboard);
  static const bool opened = [] {
    const char* data = std::getenv("VELDRA_BENCH_DATA");
    const std::string path = std::string(data ? data : "/work/benchdata") + "/100mb.csv";
    return bridge.call("open_file_path", "{\"path\":\"" + path + "\"}").ok;
  }();
  if (!opened) std::abort();
  return bridge;
}

void BM_FetchRows100(benchmark::State& state) {
  veldra::Bridge& bridge = bridge_with_table();
  uint64_t start = 0;
  for (auto _ : state) {
    veldra::Reply reply =
        bridge.call("fetch_rows", "{\"start\":" + std::to_string(start) + ",\"count\":100}");
    benchmark::DoNotOptimize(reply.text.data());
    start = (start + 7919) % 600000;
  }
}
BENCHMARK(BM_FetchRows100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
