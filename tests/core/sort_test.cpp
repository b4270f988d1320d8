// Sorting by a column: the column kind, the orders, blanks and nan, history and the view.
#include "core/sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <random>

#include "core/file_io.hpp"
#include "core/number.hpp"
#include "core/unicode.hpp"
#include "command_harness.hpp"

namespace veldra {
namespace {

std::string one_column_csv(const std::vector<std::string>& cells) {
  std::string csv = "value,row\n";
  for (size_t i = 0; i < cells.size(); ++i) csv += "\"" + cells[i] + "\"," + std::to_string(i) + "\n";
  return csv;
}

TEST(SortColumn, OrdersByTheColumnKindWithBlanksLast) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    bool ascending;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"numbers ascending", {"10", "9", "", "100"}, true, {"9", "10", "100", ""}},
      {"numbers descending keep the blank last", {"10", "9", "", "100"}, false, {"100", "10", "9", ""}},
      {"equal lower-case keys keep storage order", {"a", "B", "A", "b"}, true, {"a", "A", "B", "b"}},
      {"equal keys keep storage order descending", {"a", "B", "A", "b"}, false, {"B", "b", "a", "A"}},
      {"one word makes a text column", {"1", "x", "2"}, true, {"1", "2", "x"}},
      {"decimals, exponents and inf", {"1.5", "-2", "1e3", "inf"}, true, {"-2", "1.5", "1e3", "inf"}},
      {"blanks around numbers stay", {" 7", "5", "10 "}, true, {"5", " 7", "10 "}},
      {"signs, infinity words in any case", {"+3", "-INF", "Infinity", "-0.5", ".5", "5."}, true,
       {"-INF", "-0.5", ".5", "+3", "5.", "Infinity"}},
      {"values beyond the double range are infinite", {"1e400", "-1e400", "1e308", "1e-400"}, true,
       {"-1e400", "1e-400", "1e308", "1e400"}},
      {"zero and negative zero are equal", {"0", "-0", "0.0"}, false, {"0", "-0", "0.0"}},
      {"hexadecimal is text", {"0x10", "9"}, true, {"0x10", "9"}},
      {"a lone exponent is text", {"1e", "2"}, true, {"1e", "2"}},
      {"digits are not compared as numbers in text", {"item9", "item10"}, true, {"item10", "item9"}},
      {"a prefix goes first", {"abc", "ab", "ABCD"}, true, {"ab", "abc", "ABCD"}},
      {"long equal prefixes are compared in full", {"customer-0002", "Customer-0001", "customer-00010"}, true,
       {"Customer-0001", "customer-00010", "customer-0002"}},
      {"code-point order puts non-ASCII after ASCII", {"Äb", "äa", "b", "A"}, true, {"A", "b", "äa", "Äb"}},
      {"sharp s and dotted capital I", {"ß", "İ", "ss", "i"}, true, {"i", "İ", "ss", "ß"}},
      {"blank cells of white space go last", {"b", "\u00a0 ", "a", ""}, false, {"b", "a", "\u00a0 ", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness session;
    session.open(one_column_csv(c.cells));
    const Json result = session.ok("sort_column", {{"col", 0}, {"ascending", c.ascending}});
    EXPECT_EQ(column_of(result["initial_rows"], 0), c.expected);
    EXPECT_EQ(result["total_rows"], c.cells.size());
  }
}

// A comparison that calls nan equal to everything is no ordering; nan rows get a place of their
// own instead, so the numbers around them still come out sorted and no row is lost.
TEST(SortColumn, PutsNanAfterAllNumbersInStorageOrder) {
  CommandHarness session;
  session.open(one_column_csv({"3", "nan", "", "1", "NaN", "-inf", "2"}));
  const std::vector<std::string> ascending = {"-inf", "1", "2", "3", "nan", "NaN", ""};
  EXPECT_EQ(column_of(session.ok("sort_column", {{"col", 0}, {"ascending", true}})["initial_rows"], 0), ascending);
  const std::vector<std::string> descending = {"3", "2", "1", "-inf", "nan", "NaN", ""};
  EXPECT_EQ(column_of(session.ok("sort_column", {{"col", 0}, {"ascending", false}})["initial_rows"], 0), descending);
}

TEST(SortColumn, RecordsOnlyAChangeOfOrder) {
  struct Case {
    const char* name;
    std::string csv;
  };
  const Case cases[] = {
      {"one row", "a\nx\n"},
      {"already sorted", "a\n1\n2\n2\n\n"},
      {"all blank", "a\n\n \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness session;
    session.open(c.csv);
    session.ok("update_cell", {{"row", 0}, {"col", 0}, {"value", "changed"}});
    session.ok("undo");
    const Json before = session.all_rows();
    const Json result = session.ok("sort_column", {{"col", 0}, {"ascending", true}});
    EXPECT_EQ(result["initial_rows"], before);
    session.ok("redo");  // the redo stack was left alone
    EXPECT_EQ(session.error("redo"), "Nothing to redo");
  }
}

TEST(SortColumn, SecondSortInTheSameDirectionRecordsNothing) {
  CommandHarness session;
  session.open("a\n2\n1\n3\n");
  session.ok("sort_column", {{"col", 0}, {"ascending", true}});
  session.ok("sort_column", {{"col", 0}, {"ascending", true}});
  session.ok("undo");
  EXPECT_EQ(session.error("undo"), "Nothing to undo");
}

TEST(SortColumn, UndoAndRedoMoveEveryRowBack) {
  CommandHarness session;
  session.open("k,v\nb,1\nc,2\na,3\n");
  const Json original = session.all_rows();
  const Json sorted = session.ok("sort_column", {{"col", 0}, {"ascending", true}})["initial_rows"];
  EXPECT_EQ(session.ok("undo")["initial_rows"], original);
  EXPECT_EQ(session.ok("redo")["initial_rows"], sorted);
}

// Big enough that the history's order and the table's new row order are made in pages the sort
// leaves over: they must hold nothing of what was there before.
TEST(SortColumn, SortsUndoesAndEditsABigTableExactly) {
  std::mt19937 random(5);
  std::string csv = "n,row\n";
  std::vector<std::pair<double, std::string>> expected;
  for (int r = 0; r < 20'000; ++r) {
    const std::string n = std::to_string(static_cast<int>(random() % 2000) - 1000) + "." + std::to_string(random() % 10);
    csv += n + "," + std::to_string(r) + "\n";
    expected.emplace_back(std::stod(n), std::to_string(r));
  }
  std::ranges::stable_sort(expected, {}, [](const auto& entry) { return entry.first; });
  std::vector<std::string> sorted_rows;
  for (const auto& entry : expected) sorted_rows.push_back(entry.second);
  CommandHarness session;
  session.open(csv);
  const Json original = session.all_rows();
  session.ok("sort_column", {{"col", 0}, {"ascending", true}});
  EXPECT_EQ(column_of(session.all_rows(), 1), sorted_rows);
  EXPECT_EQ(session.ok("undo")["initial_rows"], Json(original.begin(), original.begin() + 50));
  EXPECT_EQ(session.all_rows(), original);
  session.ok("redo");
  EXPECT_EQ(column_of(session.all_rows(), 1), sorted_rows);
  // Rows taken out and added move the ids within the blocks of the new row order.
  session.ok("delete_row", {{"row", 0}});
  session.ok("add_row");
  sorted_rows.erase(sorted_rows.begin());
  sorted_rows.push_back("");
  EXPECT_EQ(column_of(session.all_rows(), 1), sorted_rows);
}

TEST(SortColumn, RefusesColumnsBeyondTheLastAndMissingDocuments) {
  CommandHarness session;
  EXPECT_EQ(session.error("sort_column", {{"col", 0}, {"ascending", true}}), "No file loaded");
  session.open("a,b\n1,2\n");
  EXPECT_EQ(session.error("sort_column", {{"col", 2}, {"ascending", true}}), "Column out of bounds");
  EXPECT_NE(session.error("sort_column", {{"col", 0}}), "");
}

TEST(SortColumn, FilteredViewShowsThePassingRowsInTheNewOrder) {
  CommandHarness session;
  session.open("k,v\nb,x\nc,y\na,x\n");
  session.ok("set_filter", {{"column", 1}, {"op", "equals"}, {"value", "x"}});
  const Json result = session.ok("sort_column", {{"col", 0}, {"ascending", true}});
  EXPECT_EQ(column_of(result["initial_rows"], 0), (std::vector<std::string>{"a", "b", "c"}));
  const Json state = session.ok("get_filter_state");
  EXPECT_EQ(column_of(state["initial_rows"], 0), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(state["initial_indices"], Json::parse("[0, 1]"));
}

std::vector<uint32_t> order_by(const Table& table, size_t col, bool ascending) {
  const SortOrder order = sorted_order(table, col, ascending ? SortDirection::Ascending : SortDirection::Descending).value();
  return {order.rows.begin(), order.rows.end()};
}

// The straightforward definition: a stable sort by the lower-cased text or the number, nan rows
// (which that comparison cannot place) after the numbers, blanks last.
std::vector<uint32_t> reference_order(const Table& table, size_t col, bool ascending) {
  const size_t n = table.row_count();
  std::vector<std::string> lowered(n);
  std::vector<std::optional<double>> values(n);
  std::vector<int> rank(n);  // 0 ordered, 1 nan, 2 blank
  bool numeric = true;
  for (size_t r = 0; r < n; ++r) {
    lowered[r] = to_lower_full(table.cell(r, col));
    values[r] = parse_number(trim_white_space(table.cell(r, col)));
    rank[r] = is_blank(table.cell(r, col)) ? 2 : 0;
    numeric = numeric && (rank[r] == 2 || values[r].has_value());
  }
  for (size_t r = 0; r < n; ++r) {
    if (numeric && rank[r] == 0 && std::isnan(*values[r])) rank[r] = 1;
  }
  std::vector<uint32_t> rows(n);
  std::iota(rows.begin(), rows.end(), 0u);
  std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
    if (rank[a] != rank[b] || rank[a] != 0) return rank[a] < rank[b];
    if (numeric) return ascending ? *values[a] < *values[b] : *values[b] < *values[a];
    return ascending ? lowered[a] < lowered[b] : lowered[b] < lowered[a];
  });
  return rows;
}

TEST(SortedOrder, MatchesTheStraightforwardSortOnRandomTables) {
  const std::vector<std::string> numbers = {"1", "-2.5", "1e3", " 7 ", "inf", "-Infinity", "nan", "0", "-0",
                                            "+4", "1e400", "", "  ", "3.25", "1", "2"};
  // Texts around the lengths the keys cover (19 bytes a step), ties that only later bytes or the
  // length decide, a NUL byte that must not read as the end of a text, and the bytes next to the
  // letters, which folding must leave alone.
  const std::vector<std::string> texts = {"a", "A", "b", "B", "Ä", "ä", "ß", "ss", "İ", "i", "item10", "item9",
                                          "abcdefgh", "ABCDEFGHI", "abcdefgh2", "", " x", "Zebra", "é", "E", "1",
                                          "abcdefghijklmnopqrs", "abcdefghijklmnopqrsT", "ABCDEFGHIJKLMNOPQRSt",
                                          "abcdefghijklmnopqrs" + std::string(1, '\0'), "abcdefghijklmnopqr",
                                          "abcdefghijklmnopqrstuvwxyzabcdefghijklm", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLM",
                                          "abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "Ärger über die Straße, ganz lang Ä",
                                          "ärger über die Straße, ganz lang", "ab" + std::string(1, '\0') + "c",
                                          "@", "[", "`", "{", "z", "Z", "\x7f"};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const std::vector<std::string>& pool = round % 2 == 0 ? numbers : texts;
    const size_t rows = 1 + random() % 40;
    std::string csv = "v\n";
    for (size_t r = 0; r < rows; ++r) csv += "\"" + pool[random() % pool.size()] + "\"\n";
    Result<LoadedTable> loaded = read_table_bytes(csv);
    ASSERT_TRUE(loaded.ok());
    for (const bool ascending : {true, false}) {
      SCOPED_TRACE(csv + (ascending ? " ascending" : " descending"));
      EXPECT_EQ(order_by(loaded->table, 0, ascending), reference_order(loaded->table, 0, ascending));
    }
  }
}

// Large enough that the keys are built by several threads and the radix sort runs every pass.
TEST(SortedOrder, MatchesTheStraightforwardSortOnALargeTable) {
  std::mt19937 random(11);
  std::string csv = "n,t,long,few,close,same\n";
  // Beyond two key lengths (19 and 38 bytes), and ties of ASCII and non-ASCII texts that agree
  // for long stretches once lower-cased.
  const std::string few[] = {"One long text shared by many rows, first", "One long text shared by many rows",
                             "ONE LONG TEXT SHARED BY MANY ROWS, FIRST", "One long text shared by many rows, first ä",
                             "ONE LONG TEXT SHARED BY MANY ROWS, FIRST Ä", "One long text shared by many rows, first a",
                             "Ärger über die Straße, ganz lang und länger als zwei Schlüssel", "ärger über die straße"};
  for (int r = 0; r < 70'000; ++r) {
    const int n = static_cast<int>(random() % 100'000) - 50'000;
    // Blanks and nans in every thread's part leave gaps among the keys that the join must close.
    csv += (r % 13 == 0 ? std::string(" ") : r % 29 == 0 ? std::string("nan") : std::to_string(n / 7.0)) + ",w" + std::to_string(random() % 5000) + (r % 3 ? "x" : "X");
    // Long shared beginnings, so that whole runs are ordered by later bytes.
    csv += ",Shared Beginning Of Some Length " + std::to_string(random() % 97) + (r % 2 ? "a" : "B");
    // Huge ties that later bytes decide: the split between the cores must not cut through them.
    csv += ",\"" + few[random() % std::size(few)] + "\"";
    // Numbers one step of the last bit apart, and one number in every row: keys that differ only
    // in their last bits or not at all, so the rows decide.
    const char* const close[] = {"1", "1.0000000000000002", "1.0000000000000004", "0.9999999999999999"};
    csv += std::string(",") + close[(r * 7) % 4] + ",7\n";
  }
  Result<LoadedTable> loaded = read_table_bytes(csv);
  ASSERT_TRUE(loaded.ok());
  for (const size_t col : {0, 1, 2, 3, 4, 5}) {
    for (const bool ascending : {true, false}) {
      SCOPED_TRACE(std::to_string(col) + (ascending ? " ascending" : " descending"));
      EXPECT_EQ(order_by(loaded->table, col, ascending), reference_order(loaded->table, col, ascending));
    }
  }
}

// The key pass reads the rows by file row and finds each key's row from where it read it: after
// rows were moved, changed (no longer read from the file), added and removed (file rows no
// longer in the table), every key must still find its own row.
TEST(SortedOrder, MatchesTheStraightforwardSortAfterRowsMovedChangedAddedAndRemoved) {
  struct Case {
    const char* name;
    bool shuffled;
    bool edited;  // rows changed and added
    bool removed;
  };
  const Case cases[] = {{"moved", true, false, false},
                        {"moved, changed and added", true, true, false},
                        {"moved, changed, added and removed", true, true, true},
                        {"in file order with rows removed", false, false, true},
                        {"in file order with rows changed and added", false, true, false}};
  std::mt19937 random(13);
  std::string csv = "n,same\n";
  for (int r = 0; r < 70'000; ++r) {
    const int n = static_cast<int>(random() % 20'000) - 10'000;
    csv += (r % 11 == 0 ? std::string("") : r % 31 == 0 ? std::string("nan") : std::to_string(n / 4.0)) + ",3\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<LoadedTable> loaded = read_table_bytes(csv);
    ASSERT_TRUE(loaded.ok());
    Table& table = loaded->table;
    if (c.shuffled) {
      std::vector<uint32_t> order(table.row_count());
      std::iota(order.begin(), order.end(), 0u);
      std::shuffle(order.begin(), order.end(), std::mt19937(17));
      table.permute_rows(order);
    }
    if (c.edited) {
      for (size_t row = 5; row < table.row_count(); row += 997) table.set_cell(row, 0, std::to_string(row % 89) + ".5");
      for (size_t row = 40; row < 60'000; row += 4001) {
        table.insert_row(row, PackedRow{});
        table.set_cell(row, 0, row % 3 == 0 ? "" : std::to_string(row % 71));
        table.set_cell(row, 1, "3");
      }
    }
    if (c.removed) {
      for (size_t row = 7; row < table.row_count(); row += 1013) table.remove_row(row);
    }
    for (const size_t col : {0, 1}) {
      for (const bool ascending : {true, false}) {
        SCOPED_TRACE(std::to_string(col) + (ascending ? " ascending" : " descending"));
        EXPECT_EQ(order_by(table, col, ascending), reference_order(table, col, ascending));
      }
    }
  }
}

}  // namespace
}  // namespace veldra
