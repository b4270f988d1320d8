#pragma once
// The same rows twice: once read from a file in one order and then sorted into a scattered storage
// order, whose cells lie across the whole text; once read from a file that has them in that order
// already. Scans must give the same answers on both.
#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "command_harness.hpp"

namespace veldra {

struct ScatteredRows {
  CommandHarness scattered;
  CommandHarness in_file_order;

  // `lines` are the data lines, each ending in a line feed.
  ScatteredRows(const std::string& header, const std::vector<std::string>& lines) {
    std::vector<uint32_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), std::mt19937(13));
    std::string file = header;
    std::string sorted = header;
    for (size_t i = 0; i < lines.size(); ++i) {
      file += lines[i];
      sorted += lines[order[i]];
    }
    scattered.open(file);
    scattered.with([&](CsvDocument& document) { document.table.permute_rows(order); });
    in_file_order.open(sorted);
  }
};

}  // namespace veldra
