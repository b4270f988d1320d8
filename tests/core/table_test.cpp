// The table's cells, rows and columns: file rows and packed rows read alike, and columns and rows
// taken out come back exactly.
#include "core/table.hpp"

#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "core/file_io.hpp"
#include "table_fixtures.hpp"

namespace veldra {
namespace {

// Letters count in base 26 without a zero: 27 is 1 * 26 + 1, AA, while 52 is 1 * 26 + 26, AZ. The
// cases sit on both sides of each step to a longer name.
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
  // The same cell is set again after being emptied; the last text must win, even when longer than
  // what the file held.
  table.set_cell(1, 1, "four, longer");
  EXPECT_EQ(cells(table), (Cells{{"1", "2"}, {"three", "four, longer"}, {"5", "6"}}));
}

// The copy of 3,4 goes in first, which moves 1,2 to index 1, where it is removed. Index 3 is then
// the row count, so that insertion appends, and a packed row without cells reads as empty in both
// columns.
TEST(Table, InsertsAndRemovesRowsAnywhere) {
  Table table = load("a,b\n1,2\n3,4\n");
  table.insert_row(0, table.stored_row(1));
  table.insert_row(3, PackedRow{});
  table.remove_row(1);
  EXPECT_EQ(cells(table), (Cells{{"3", "4"}, {"3", "4"}, {"", ""}}));
}

// Each entry names the old index of the row that lands there: the leading 2 brings the last row to
// the front.
TEST(Table, PermutesRowsByTheirFormerIndices) {
  Table table = load("a\n0\n1\n2\n");
  const uint32_t order[] = {2, 0, 1};
  table.permute_rows(order);
  EXPECT_EQ(cells(table), (Cells{{"2"}, {"0"}, {"1"}}));
}

TEST(Table, RestoresADetachedColumnWithItsCells) {
  Table table = load("a,b,c\n1,2,3\n4,5,6\n");
  table.set_cell(0, 1, "two");
  // The handle must be taken before detaching, since afterwards index 1 means column c.
  const ColumnHandle b = table.column(1);
  table.detach_column(1);
  EXPECT_EQ(table.headers(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(cells(table), (Cells{{"1", "3"}, {"4", "6"}}));
  table.set_cell(1, 1, "six");  // packs a file row while b is out
  table.attach_column(1, b);
  EXPECT_EQ(table.headers(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(cells(table), (Cells{{"1", "two", "3"}, {"4", "5", "six"}}));
}

// The second cell is out of sight while its column is detached, yet it must travel with the row
// through removal and insertion, or attaching the column again would show a blank instead of 2.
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

// A new column shows up only once attached; index 2 equals the number of columns, so it goes to
// the end.
TEST(Table, NewColumnsAreEmptyAndMoveLikeOthers) {
  Table table = load("a,b\n1,2\n");
  table.attach_column(2, table.new_column("C"));
  EXPECT_EQ(cells(table), (Cells{{"1", "2", ""}}));
  table.set_cell(0, 2, "x");
  table.move_column(2, 0);
  EXPECT_EQ(table.headers(), (std::vector<std::string>{"C", "a", "b"}));
  EXPECT_EQ(cells(table), (Cells{{"x", "1", "2"}}));
}

// An edited row gives no file text, whether one or two of its cells changed, while its neighbour
// still gives its line without the line break.
TEST(Table, AFileRowWithAnEditIsNoLongerSavedAsTheFileHadIt) {
  Table table = load("a,b,c\n1,2,3\n4,5,6\n");
  table.set_cell(0, 1, "two");
  EXPECT_FALSE(table.unquoted_file_row(0));
  ASSERT_TRUE(table.unquoted_file_row(1));
  EXPECT_EQ(table.unquoted_file_row(1)->text, "4,5,6");
  table.set_cell(0, 2, "three");
  EXPECT_FALSE(table.unquoted_file_row(0));
}

// Rows pass from the file's text to holding one changed cell, then to a packed row; every state
// must read, copy and move alike. Random edits checked against plain lists of texts.
TEST(Table, ReadsEveryRowAlikeWhateverEditsItHad) {
  const std::string csv = "a,b,c\n1,2,3\n4,5,6\n7,8,9\n10,11,12\n13,14,15\n";
  for (unsigned seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    Table table = load(csv);
    Cells model = cells(table);
    // The argument must not be 0. The model's size meets this, as no step leaves fewer rows than
    // it found.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int step = 0; step < 30; ++step) {
      const size_t row = pick(model.size());
      switch (pick(4)) {
        case 0: {  // an edit, often of a column already changed
          // Column 1 is chosen two times in three, so repeated edits of one column and edits of a
          // second one both come up often.
          const size_t col = pick(2) == 0 ? 1 : pick(3);
          const std::string text = "t" + std::to_string(step);
          table.set_cell(row, col, text);
          model[row][col] = text;
          break;
        }
        case 1: {  // a row taken out and put back elsewhere, as delete and undo do
          PackedRow stored = table.stored_row(row);
          table.remove_row(row);
          // The table is now one row shorter than the model, so the highest pick is its end: with
          // five rows before, 4 appends to the remaining four.
          const size_t to = pick(model.size());
          table.insert_row(to, std::move(stored));
          // Copied before the erase, which would shift another row into this place.
          std::vector<std::string> moved = model[row];
          model.erase(model.begin() + static_cast<ptrdiff_t>(row));
          model.insert(model.begin() + static_cast<ptrdiff_t>(to), moved);
          break;
        }
        case 2: {  // a row duplicated, as duplicate_row does
          table.insert_row(row + 1, table.stored_row(row));
          model.insert(model.begin() + static_cast<ptrdiff_t>(row) + 1, model[row]);
          break;
        }
        default: {  // a batch of edits made ready first, as a large replace does
          std::vector<std::pair<uint32_t, uint32_t>> spots;
          // A row may appear twice, with two columns or with the same one, so a batch also meets
          // repeated cells.
          for (uint32_t r = 0; r < model.size(); ++r) {
            if (pick(2) == 0) spots.emplace_back(r, static_cast<uint32_t>(pick(3)));
            if (pick(3) == 0) spots.emplace_back(r, static_cast<uint32_t>(pick(3)));
          }
          table.prepare_cells(spots);
          // Making ready must not show in any cell; checking before the edits tells its mistakes
          // from those of the edits.
          ASSERT_EQ(cells(table), model) << "making cells ready changed them";
          for (const auto& [r, c] : spots) {
            table.set_cell(r, c, "r" + std::to_string(step));
            model[r][c] = "r" + std::to_string(step);
          }
        }
      }
      ASSERT_EQ(cells(table), model) << "after step " << step;
    }
  }
}

TEST(Table, MakingCellsReadyKeepsTheirTexts) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> edited_before;
    std::vector<std::pair<uint32_t, uint32_t>> cells;
  };
  // The earlier edits put a row in each state first: none leaves it a file row, one changes a
  // single column, two pack it. Positions outside the table must be passed over.
  const Case cases[] = {
      {"one column of file rows", {}, {{0, 1}, {1, 1}}},
      {"two columns of one row", {}, {{0, 0}, {0, 2}}},
      {"a row with another column changed", {{0, 0}}, {{0, 2}}},
      {"a row with the same column changed", {{1, 2}}, {{1, 2}}},
      {"a packed row", {{0, 0}, {0, 1}}, {{0, 2}}},
      {"positions beyond the table", {}, {{0, 7}, {9, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = load("a,b,c\n1,2,3\n4,5,6\n");
    for (const auto& [row, col] : c.edited_before) table.set_cell(row, col, "e");
    // Taken after the earlier edits, so only the effect of making ready is compared.
    const Cells before = cells(table);
    table.prepare_cells(c.cells);
    EXPECT_EQ(cells(table), before);
  }
}

}  // namespace
}  // namespace veldra
