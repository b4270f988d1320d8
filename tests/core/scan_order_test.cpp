// Scans over rows in the order their text lies in, against the rows as storage order has them.
#include "core/scan_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
  std::vector<size_t> steps_elsewhere(order.part_count());  // visits whose step names another position
  order.scan(table, row_at, [&](size_t row) { table.prefetch_cell(row, 1); },
             [&](size_t part, size_t position, const ScannedRow& row) {
               ++visits_per_part.at(part);
               if (row.step() >= order.steps() || order.position_at(row.step()) != position) ++steps_elsewhere.at(part);
               ++seen[position].first;
               seen[position].second = std::string(row[0]) + "|" + std::string(row[1]);
             });
  EXPECT_EQ(std::accumulate(steps_elsewhere.begin(), steps_elsewhere.end(), size_t{0}), 0u);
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

// A scan by file row tells, ahead of each visit, the position it will visit, so that the line
// written there can be fetched in time: only positions the same part visits later, and nearly all.
TEST(ScanOrder, TellsTheScatteredPositionsAheadOfTheirVisits) {
  Table table = numbered_table();
  std::vector<uint32_t> order(kRows);
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), std::mt19937(9));
  table.permute_rows(order);
  const auto row_at = [](size_t position) { return position; };
  const ScanOrder scan = ScanOrder::of(table, kRows, row_at);
  ASSERT_TRUE(scan.by_file_row());
  std::vector<char> told(kRows, 0);
  std::vector<char> told_before_visit(kRows, 0);
  std::atomic<size_t> told_late{0};  // out of range, or after the visit
  std::vector<char> visited(kRows, 0);
  // Each file row lies in one part, so each position is told and visited by one thread.
  scan.scan(table, row_at, [](size_t) {},
            [&](size_t, size_t position, const ScannedRow&) {
              told_before_visit[position] = told[position];
              visited[position] = 1;
            },
            [&](size_t position) {
              if (position >= kRows || visited[position]) {
                ++told_late;
              } else {
                told[position] = 1;
              }
            });
  EXPECT_EQ(told_late.load(), 0u);
  const size_t told_in_time = static_cast<size_t>(std::count(told_before_visit.begin(), told_before_visit.end(), 1));
  EXPECT_GE(told_in_time, kRows - scan.part_count() * ScanOrder::kWriteAhead);
  EXPECT_EQ(told_in_time, static_cast<size_t>(std::count(told.begin(), told.end(), 1)));
}

}  // namespace
}  // namespace veldra
