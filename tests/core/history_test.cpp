// Applying every kind of history entry in both directions, the bounds rules, and the stacks.
#include "core/history.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <tuple>

#include "core/file_io.hpp"
#include "table_fixtures.hpp"

namespace veldra {
namespace {

using Headers = std::vector<std::string>;


// Builds a stored row with one field per text, in the order given.
PackedRow packed(std::initializer_list<std::string_view> texts) {
  PackedRow row;
  for (const std::string_view text : texts) row.append(text);
  return row;
}

// Each case loads this table anew. kHeaders and kCells spell out the same content and serve as the
// expected state wherever a change is undone or skipped.
constexpr std::string_view kTable = "a,b,c\n1,2,3\n4,5,6\n7,8,9\n";
const Headers kHeaders{"a", "b", "c"};
const Cells kCells{{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}};

struct KindCase {
  const char* name;
  // It has to run before the change because some entries copy what they will need from the table:
  // a deleted row or column can only be brought back from the copy in its entry.
  std::function<HistoryEntry(Table&)> entry;  // made from the table before the change
  Headers headers;                            // after redo
  Cells rows;                                 // after redo
};

TEST(HistoryEntry, RedoMakesTheChangeAndUndoRevertsItForEveryKind) {
  // The order of the fields differs between kinds: CellEdit takes old text, new text, row, column,
  // while a CellBatch change takes old text, row, column, new text. In RowReorder, place i
  // receives old row order[i], so {2, 0, 1} puts the row 7,8,9 first.
  const KindCase cases[] = {
      {"CellEdit", [](Table&) { return HistoryEntry{CellEdit{"5", "five", 1, 1}}; }, kHeaders,
       {{"1", "2", "3"}, {"4", "five", "6"}, {"7", "8", "9"}}},
      {"HeaderEdit", [](Table&) { return HistoryEntry{HeaderEdit{"b", "B", 1}}; }, {"a", "B", "c"}, kCells},
      {"RowInsert", [](Table&) { return HistoryEntry{RowInsert{packed({"x", "y", "z"}), 1}}; }, kHeaders,
       {{"1", "2", "3"}, {"x", "y", "z"}, {"4", "5", "6"}, {"7", "8", "9"}}},
      {"RowInsert beyond the end appends", [](Table&) { return HistoryEntry{RowInsert{PackedRow{}, 3}}; }, kHeaders,
       {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"", "", ""}}},
      {"RowDelete", [](Table& t) { return HistoryEntry{RowDelete{t.stored_row(0), 0}}; }, kHeaders,
       {{"4", "5", "6"}, {"7", "8", "9"}}},
      {"ColumnAdd", [](Table& t) { return HistoryEntry{ColumnAdd{t.new_column("D"), 3}}; }, {"a", "b", "c", "D"},
       {{"1", "2", "3", ""}, {"4", "5", "6", ""}, {"7", "8", "9", ""}}},
      {"ColumnDelete", [](Table& t) { return HistoryEntry{ColumnDelete{t.column(0), 0}}; }, {"b", "c"},
       {{"2", "3"}, {"5", "6"}, {"8", "9"}}},
      {"ColumnMove", [](Table&) { return HistoryEntry{ColumnMove{2, 0}}; }, {"c", "a", "b"},
       {{"3", "1", "2"}, {"6", "4", "5"}, {"9", "7", "8"}}},
      {"RowReorder", [](Table&) { return HistoryEntry{RowReorder{{2, 0, 1}, {}}}; }, kHeaders,
       {{"7", "8", "9"}, {"1", "2", "3"}, {"4", "5", "6"}}},
      {"ReplaceAll recomputes the new texts",
       [](Table&) {
         // The entry stores only the old text of each cell, and redo derives the new one: "4"
         // becomes "44", while "9" does not contain "4" and stays as it is.
         return HistoryEntry{ReplaceAll{"4", "44", false, {{1, 0, "4"}, {2, 2, "9"}}}};
       },
       kHeaders, {{"1", "2", "3"}, {"44", "5", "6"}, {"7", "8", "9"}}},
      {"CellBatch", [](Table&) { return HistoryEntry{CellBatch{{{"1", 0, 0, ""}, {"9", 2, 2, "nine"}}}}; }, kHeaders,
       {{"", "2", "3"}, {"4", "5", "6"}, {"7", "8", "nine"}}},
      {"Group applies its entries in order",
       [](Table&) {
         std::vector<HistoryEntry> entries;
         // The batch below writes to row 3, which exists only once this insert has run. Applied
         // the other way round, that change would lie beyond the table and be skipped.
         entries.push_back({RowInsert{PackedRow{}, 3}});
         entries.push_back({CellBatch{{{"", 3, 1, "new"}, {"1", 0, 0, "one"}}}});
         return HistoryEntry{Group{std::move(entries)}};
       },
       kHeaders, {{"one", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"", "new", ""}}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = load(kTable);
    const HistoryEntry entry = c.entry(table);
    apply_redo(table, entry);
    EXPECT_EQ(table.headers(), c.headers);
    EXPECT_EQ(cells(table), c.rows);
    apply_undo(table, entry);
    EXPECT_EQ(table.headers(), kHeaders);
    EXPECT_EQ(cells(table), kCells);
    // The same entry is applied a second time, so neither redo nor undo may use up or alter what
    // it holds.
    apply_redo(table, entry);
    EXPECT_EQ(cells(table), c.rows) << "redo after undo";
  }
}

TEST(HistoryEntry, SkipsWhatLiesBeyondTheTableAndAppliesTheRest) {
  struct Case {
    const char* name;
    HistoryEntry entry;
    // The state after redo on one table, and below it the state after undo on another, freshly
    // loaded one; the second does not follow from the first.
    Cells after_redo;
    Cells after_undo;
  };
  const Case cases[] = {
      {"cell beyond the last row", {CellEdit{"", "x", 3, 0}}, kCells, kCells},
      {"cell beyond the last column", {CellEdit{"", "x", 0, 3}}, kCells, kCells},
      {"header beyond the last column", {HeaderEdit{"", "x", 3}}, kCells, kCells},
      {"deleted row beyond the end", {RowDelete{PackedRow{}, 7}}, kCells, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"", "", ""}}},
      {"move with a column beyond the end", {ColumnMove{0, 3}}, kCells, kCells},
      {"batch with one change out of range",
       {CellBatch{{{"1", 0, 0, "x"}, {"", 9, 0, "y"}, {"9", 2, 2, "z"}}}},
       {{"x", "2", "3"}, {"4", "5", "6"}, {"7", "8", "z"}},
       kCells},
      {"replacement out of range", {ReplaceAll{"1", "one", true, {{5, 0, "1"}, {0, 0, "1"}}}},
       {{"one", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}, kCells},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table table = load(kTable);
    apply_redo(table, c.entry);
    EXPECT_EQ(cells(table), c.after_redo);
    EXPECT_EQ(table.headers(), kHeaders);
    Table fresh = load(kTable);
    // Undoing a row delete at 7 in a table of three rows appends the row at the end, which is why
    // that case expects a fourth, empty row. The batch and the replacement write back old texts
    // the fresh table already has.
    apply_undo(fresh, c.entry);
    EXPECT_EQ(cells(fresh), c.after_undo);
  }
}

// Sizes around the bit widths (1, 2, 7, 23 bits) and entries that straddle two words.
TEST(PackedOrder, GivesBackEveryPermutationExactly) {
  // The fixed seed gives the same shuffles on every run with the same standard library, so a
  // failure can be repeated.
  std::mt19937 random(3);
  // With n entries the largest value is n - 1: 64 entries end at 63, which fits in 6 bits, and 65
  // entries end at 64, which needs 7. 4'194'305 is 2^22 + 1, so its largest value, 2^22, needs 23
  // bits. Size 0 checks the empty order.
  for (const size_t n : {0, 1, 2, 3, 5, 64, 65, 127, 1000, 4'194'305}) {
    SCOPED_TRACE(n);
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), random);
    const PackedOrder packed(order);
    ASSERT_EQ(packed.size(), n);
    std::vector<uint32_t> unpacked(n);
    for (size_t i = 0; i < n; ++i) unpacked[i] = packed[i];
    EXPECT_EQ(unpacked, order);
  }
}

TEST(ReplacedCells, KeepsEachCellWithItsTextInOrder) {
  // The empty text between two others must come back empty and must not shift the text of the cell
  // after it.
  ReplacedCells cells{{0, 1, "one"}, {0, 2, ""}, {7, 0, "seven, with more text"}};
  ReplacedCells more{{9, 3, "nine"}};
  // Cells appended from another list follow the existing ones and must still be matched with their
  // own text.
  cells.append(more);
  ASSERT_EQ(cells.size(), 4u);
  const std::vector<std::tuple<uint32_t, uint32_t, std::string_view>> expected = {
      {0, 1, "one"}, {0, 2, ""}, {7, 0, "seven, with more text"}, {9, 3, "nine"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    const ReplacedCell cell = cells[i];
    EXPECT_EQ(std::make_tuple(cell.row, cell.col, cell.old_text), expected[i]);
  }
}

TEST(History, KeepsTheNewestFiftyEntries) {
  Table table = load("a\n0\n");
  History history;
  for (int i = 1; i <= 51; ++i) {
    // Edit i turns the text i - 1 into i, so the cell's value tells how many edits are in effect.
    apply_and_record(history, table, {CellEdit{std::to_string(i - 1), std::to_string(i), 0, 0}});
  }
  EXPECT_EQ(history.undo_stack.size(), HISTORY_LIMIT);
  // The 51st edit pushed out the first one, from "0" to "1". Fifty undo steps therefore end at
  // "1", and a further step finds nothing and answers false.
  for (size_t i = 0; i < HISTORY_LIMIT; ++i) ASSERT_TRUE(undo_step(history, table)) << i;
  EXPECT_FALSE(undo_step(history, table));
  EXPECT_EQ(table.cell(0, 0), "1");  // the first edit is gone
  EXPECT_EQ(history.redo_stack.size(), HISTORY_LIMIT);
  EXPECT_TRUE(redo_step(history, table));
  EXPECT_EQ(table.cell(0, 0), "2");
}

TEST(History, StepsMoveEntriesBetweenTheStacksAndANewEditDropsRedo) {
  Table table = load("a\n0\n");
  History history;
  EXPECT_FALSE(history.can_undo());
  EXPECT_FALSE(redo_step(history, table));
  apply_and_record(history, table, {CellEdit{"0", "1", 0, 0}});
  apply_and_record(history, table, {CellEdit{"1", "2", 0, 0}});
  ASSERT_TRUE(undo_step(history, table));
  ASSERT_TRUE(undo_step(history, table));
  EXPECT_EQ(table.cell(0, 0), "0");
  EXPECT_FALSE(history.can_undo());
  // One of the two undone edits is applied again and the other stays on the redo stack, so the
  // next edit has something to drop.
  ASSERT_TRUE(redo_step(history, table));
  EXPECT_EQ(table.cell(0, 0), "1");
  EXPECT_TRUE(history.can_redo());
  apply_and_record(history, table, {CellEdit{"1", "3", 0, 0}});
  EXPECT_FALSE(history.can_redo());
  // The two entries are the redone edit from "0" to "1" and the new one from "1" to "3"; the edit
  // to "2" is gone for good.
  EXPECT_EQ(history.undo_stack.size(), 2u);
}

}  // namespace
}  // namespace veldra
