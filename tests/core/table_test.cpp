// The table's cells, rows and columns: file rows and packed rows read alike, and columns and rows
// taken out come back exactly.
#include "core/table.hpp"

#include <gtest/gtest.h>

#include "core/file_io.hpp"
#include "table_fixtures.hpp"

namespace veldra {
namespace {

TEST(ColumnLetterName, CountsLikeASpreadsheet) {
  struct Case {
    uint64_t position;
    const char* name;
  };
  const Case cases[] = {{1, "A"}, {3, "C"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"},
                        {702, "ZZ"}, {703, "AAA"}, {18278, "ZZZ"}, {18279, "AAAA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(column_letter_name(c.position), c.name);
  }
}

TEST(Table, EditsFileRowsWithoutTouchingTheirNeighbours) {
  Table table = load("a,b\n1,2\n3,4\n5,6\n");
  table.set_cell(1, 0, "three");
  table.set_cell(1, 1, "");
  table.set_cell(1, 1, "four, longer");
  EXPECT_EQ(cells(table), (Cells{{"1", "2"}, {"three", "four, longer"}, {"5", "6"}}));
}

TEST(Table, InsertsAndRemovesRowsAnywhere) {
  Table table = load("a,b\n1,2\n3,4\n");
  table.insert_row(0, table.stored_row(1));
  table.insert_row(3, PackedRow{});
  table.remove_row(1);
  EXPECT_EQ(cells(table), (Cells{{"3", "4"}, {"3", "4"}, {"", ""}}));
}

TEST(Table, PermutesRowsByTheirFormerIndices) {
  Table table = load("a\n0\n1\n2\n");
  const uint32_t order[] = {2, 0, 1};
  table.permute_rows(order);
  EXPECT_EQ(cells(table), (Cells{{"2"}, {"0"}, {"1"}}));
}

TEST(Table, RestoresADetachedColumnWithItsCells) {
  Table table = load("a,b,c\n1,2,3\n4,5,6\n");
  table.set_cell(0, 1, "two");
  const ColumnHandle b = table.column(1);
  table.detach_column(1);
  EXPECT_EQ(table.headers(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(cells(table), (Cells{{"1", "3"}, {"4", "6"}}));
  table.set_cell(1, 1, "six");  // packs a file row while b is out
  table.attach_column(1, b);
  EXPECT_EQ(table.headers(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(cells(table), (Cells{{"1", "two", "3"}, {"4", "5", "six"}}));
}

TEST(Table, StoredRowKeepsTheCellsOfADetachedColumn) {
  Table table = load("a,b\n1,2\n3,4\n");
  const ColumnHandle b = table.column(1);
  table.detach_column(1);
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "packed row" : "file row");
    if (edited) table.set_cell(0, 0, "one");
    PackedRow row = table.stored_row(0);
    table.remove_row(0);
    table.insert_row(0, std::move(row));
  }
  table.attach_column(1, b);
  EXPECT_EQ(cells(table), (Cells{{"one", "2"}, {"3", "4"}}));
}

TEST(Table, NewColumnsAreEmptyAndMoveLikeOthers) {
  Table table = load("a,b\n1,2\n");
  table.attach_column(2, table.new_column("C"));
  EXPECT_EQ(cells(table), (Cells{{"1", "2", ""}}));
  table.set_cell(0, 2, "x");
  table.move_column(2, 0);
  EXPECT_EQ(table.headers(), (std::vector<std::string>{"C", "a", "b"}));
  EXPECT_EQ(cells(table), (Cells{{"x", "1", "2"}}));
}

}  // namespace
}  // namespace veldra
