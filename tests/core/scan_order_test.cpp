// Scans over rows in the order their text lies in, against the rows as storage order has them.
#include "core/scan_order.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "table_fixtures.hpp"

namespace veldra {
namespace {

// Large enough that the scan runs in parts on several cores and is judged for its order.
constexpr size_t kRows = 70'000;

Table numbered_table() {
  std::string csv = "n,text\n";
  for (size_t r = 0; r < kRows; ++r) csv += std::to_string(r) + ",t" + std::to_string(r) + "\n";
  return load(csv);
}

// What a scan reports per position: how often it was visited and what it read there.
std::vector<std::pair<int, std::string>> scanned(const Table& table, const std::vector<uint32_t>& rows,
                                                 bool expect_by_file_row) {
  const auto row_at = [&](size_t position) { return rows[position]; };
  std::vector<std::pair<int, std::string>> seen(rows.size());
  const ScanOrder order = ScanOrder::of(table, rows.size(), row_at);
  EXPECT_EQ(order.by_file_row(), expect_by_file_row);
  std::vector<size_t> visits_per_part(order.part_count());
  order.scan(table, row_at, [&](size_t row) { table.prefetch_cell(row, 1); },
             [&](size_t part, size_t position, const ScannedRow& row) {
               ++visits_per_part.at(part);
               ++seen[position].first;
               seen[position].second = std::string(row[0]) + "|" + std::string(row[1]);
             });
  return seen;
}

std::vector<std::pair<int, std::string>> expected(const Table& table, const std::vector<uint32_t>& rows) {
  std::vector<std::pair<int, std::string>> cells;
  for (const uint32_t row : rows) cells.emplace_back(1, std::string(table.cell(row, 0)) + "|" + std::string(table.cell(row, 1)));
  return cells;
}

TEST(ScanOrder, VisitsEveryPositionOnceAndReadsItsRow) {
  struct Case {
    const char* name;
    bool shuffled;
    size_t every;  // positions list every such storage index, as a filter's view does
  };
  const Case cases[] = {{"storage order", false, 1},
                        {"shuffled rows", true, 1},
                        {"every second of shuffled rows", true, 2},
                        {"every second in storage order", false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = numbered_table();
    if (c.shuffled) {
      std::vector<uint32_t> order(kRows);
      std::iota(order.begin(), order.end(), 0u);
      std::shuffle(order.begin(), order.end(), std::mt19937(5));
      table.permute_rows(order);
    }
    // Rows that no longer are plain file rows: one with a changed cell, one held on its own.
    table.set_cell(20, 1, "changed");
    table.insert_row(98, PackedRow{});
    table.set_cell(98, 0, "inserted");
    std::vector<uint32_t> rows;
    for (uint32_t row = 0; row < table.row_count(); row += static_cast<uint32_t>(c.every)) rows.push_back(row);
    EXPECT_EQ(scanned(table, rows, c.shuffled), expected(table, rows));
  }
}

}  // namespace
}  // namespace veldra
