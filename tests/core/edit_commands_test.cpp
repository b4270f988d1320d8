// Cell, header, row and column commands and undo/redo, through decoded JSON arguments.
#include <gtest/gtest.h>

#include <filesystem>

#include "command_harness.hpp"
#include "core/bridge.hpp"

namespace veldra {
namespace {

using Headers = std::vector<std::string>;

// The cells count up from 1, so a cell holds 3 * row + col + 1 (row 1, column 2 holds 6), and 3 is
// the first index out of range for rows and columns alike.
constexpr std::string_view kAbc = "a,b,c\n1,2,3\n4,5,6\n7,8,9\n";

// Names come back in the record's own iteration order, so a comparison with a list checks the
// order of the fields as well as their presence.
std::vector<std::string> keys(const Json& record) {
  std::vector<std::string> names;
  for (const auto& item : record.items()) names.push_back(item.key());
  return names;
}

// Appends to the document's filter list directly instead of calling a command, and the tests below
// count no undo step for it. The view is derived from the filters, so refresh_view() has to follow
// the push or the view would still show the old selection.
void set_filter(CommandHarness& h, uint64_t column, FilterOp op, std::string value = "") {
  h.with([&](CsvDocument& document) {
    document.filters.push_back({column, op, std::move(value)});
    document.refresh_view();
  });
}

// Copies the view out of the callback. Its entries are storage row indexes in listed order, and an
// empty optional means that no view is in force, which differs from a view that lists no rows.
std::optional<std::vector<uint32_t>> view(CommandHarness& h) {
  std::optional<std::vector<uint32_t>> v;
  h.with([&](CsvDocument& document) { v = document.view; });
  return v;
}

size_t filter_count(CommandHarness& h) {
  size_t n = 0;
  h.with([&](CsvDocument& document) { n = document.filters.size(); });
  return n;
}

TEST(EditCommands, AnswerNoFileLoadedWithoutADocument) {
  // The arguments have the shape each command expects, so the expected error comes from the absent
  // document and not from decoding.
  const std::pair<const char*, const char*> calls[] = {
      {"update_cell", R"({"row":0,"col":0,"value":"x"})"},
      {"update_header", R"({"col":0,"value":"x"})"},
      {"add_row", "{}"},
      {"delete_row", R"({"row":0})"},
      {"duplicate_row", R"({"row":0})"},
      {"add_column", "{}"},
      {"delete_column", R"({"col":0})"},
      {"reorder_column", R"({"from":0,"to":1})"},
      {"copy_range", R"({"startRow":0,"endRow":0,"startCol":0,"endCol":0})"},
      {"cut_range", R"({"startRow":0,"endRow":0,"startCol":0,"endCol":0})"},
      {"paste_range", R"({"selStartRow":0,"selEndRow":0,"selStartCol":0,"selEndCol":0,"text":"x"})"},
      {"undo", "{}"},
      {"redo", "{}"},
  };
  // One harness serves all calls without opening anything, so a refused call must not leave a
  // document behind for the next one.
  CommandHarness h;
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(h.error(name, args), "No file loaded");
  }
}

TEST(UpdateCell, SetsTheCellAndUndoRestoresIt) {
  CommandHarness h;
  h.open(kAbc);
  // The raw string carries JSON escapes, which decoding turns into a real tab, quotes and a
  // newline. The C++ literal on the expecting side spells the same characters, so the text must
  // arrive unescaped exactly once.
  EXPECT_EQ(h.ok("update_cell", R"({"row":1,"col":2,"value":"six\t\"quoted\"\n"})"), Json(nullptr));
  EXPECT_EQ(h.rows()[1], (std::vector<std::string>{"4", "5", "six\t\"quoted\"\n"}));
  const Json undone = h.ok("undo");
  EXPECT_EQ(keys(undone), (std::vector<std::string>{"headers", "total_rows", "initial_rows", "can_undo", "can_redo"}));
  EXPECT_EQ(undone["headers"], Json(Headers{"a", "b", "c"}));
  EXPECT_EQ(undone["total_rows"], 3);
  EXPECT_EQ(undone["initial_rows"][1], Json({"4", "5", "6"}));
  EXPECT_EQ(undone["can_undo"], false);
  EXPECT_EQ(undone["can_redo"], true);
  EXPECT_EQ(h.ok("redo")["initial_rows"][1][2], "six\t\"quoted\"\n");
}

TEST(UpdateCell, ChangesNothingOutsideTheTableOrWithTheSameText) {
  // Index 3 is one past the end in either direction. 18446744073709551615 is the largest 64-bit
  // value, which would wrap to 0 if a bounds check added 1 to it. The last case writes the text
  // already in the cell.
  const char* calls[] = {
      R"({"row":3,"col":0,"value":"x"})",
      R"({"row":0,"col":3,"value":"x"})",
      R"({"row":18446744073709551615,"col":18446744073709551615,"value":"x"})",
      R"({"row":0,"col":0,"value":"1"})",
  };
  for (const char* args : calls) {
    SCOPED_TRACE(args);
    CommandHarness h;
    h.open(kAbc);
    // An edit and its undo leave one redo step waiting. A call that changes nothing must not count
    // as a new edit, since that would discard this step.
    h.ok("update_cell", R"({"row":0,"col":1,"value":"two"})");
    h.ok("undo");
    EXPECT_EQ(h.ok("update_cell", args), Json(nullptr));
    EXPECT_EQ(h.rows(), (Cells{{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}));
    EXPECT_EQ(h.undo_depth(), 0u);
    EXPECT_EQ(h.redo_depth(), 1u) << "a pending redo stays available";
  }
}

// Two undos leave two redo steps; the new edit touches a different cell, yet both steps must go,
// because they belong to a state the table has left.
TEST(UpdateCell, AfterUndosDropsTheRedoSteps) {
  CommandHarness h;
  h.open(kAbc);
  h.ok("update_cell", R"({"row":0,"col":0,"value":"x"})");
  h.ok("update_cell", R"({"row":0,"col":1,"value":"y"})");
  h.ok("undo");
  h.ok("undo");
  h.ok("update_cell", R"({"row":2,"col":2,"value":"z"})");
  EXPECT_EQ(h.error("redo"), "Nothing to redo");
}

// The filter passes rows 0 and 2. Changing row 2 to "kiwi" shrinks the view to {0}, and the undo
// brings back {0, 2}: the row stays in storage at index 2 while hidden, and the view follows edits
// and undos without a new filter call.
TEST(UpdateCell, LetsAFilteredRowLeaveTheViewKeepingItsIndex) {
  CommandHarness h;
  h.open("name\napple\npear\npineapple\n");
  set_filter(h, 0, FilterOp::Contains, "apple");
  h.ok("update_cell", R"({"row":2,"col":0,"value":"kiwi"})");
  EXPECT_EQ(view(h), (std::vector<uint32_t>{0}));
  h.ok("undo");
  EXPECT_EQ(view(h), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(filter_count(h), 1u);
}

// Headers may be empty or repeat another column's name. The filter refers to its column by
// position, so renaming column 1 still leaves row 1, the one with "5", in the view. Each rename is
// its own undo step, so one undo reverts only the second.
TEST(UpdateHeader, AcceptsAnyTextAndLeavesTheFiltersAlone) {
  CommandHarness h;
  h.open(kAbc);
  set_filter(h, 1, FilterOp::Equals, "5");
  EXPECT_EQ(h.ok("update_header", R"({"col":1,"value":""})"), Json(nullptr));
  EXPECT_EQ(h.ok("update_header", R"({"col":2,"value":"a"})"), Json(nullptr));
  EXPECT_EQ(h.headers(), (Headers{"a", "", "a"}));
  EXPECT_EQ(view(h), (std::vector<uint32_t>{1}));
  EXPECT_EQ(filter_count(h), 1u);
  EXPECT_EQ(h.undo_depth(), 2u);
  h.ok("undo");
  EXPECT_EQ(h.headers(), (Headers{"a", "", "c"}));
}

TEST(UpdateHeader, ChangesNothingOutsideTheTableOrWithTheSameText) {
  for (const char* args : {R"({"col":3,"value":"x"})", R"({"col":18446744073709551615,"value":"x"})",
                           R"({"col":0,"value":"a"})"}) {
    SCOPED_TRACE(args);
    CommandHarness h;
    h.open(kAbc);
    EXPECT_EQ(h.ok("update_header", args), Json(nullptr));
    EXPECT_EQ(h.headers(), (Headers{"a", "b", "c"}));
    EXPECT_EQ(h.undo_depth(), 0u);
  }
}

TEST(AddRow, AppendsAnEmptyRowThatFiltersMayHide) {
  CommandHarness h;
  h.open("a,b,c\n1,2,3\n2,3,4\n3,4,5\n4,5,6\n5,6,7\n6,7,8\n7,8,9\n8,9,0\n9,0,1\n0,1,2\n");
  // Reverses the ten rows, so the row "0,1,2" comes first. The new row must still land at storage
  // index 10, after all of them.
  const uint32_t order[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  h.with([&](CsvDocument& document) { document.table.permute_rows(order); });  // sorted rows
  set_filter(h, 0, FilterOp::NotEmpty);
  EXPECT_EQ(h.ok("add_row"), 11);
  EXPECT_EQ(h.rows()[10], (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(h.rows()[0], (std::vector<std::string>{"0", "1", "2"}));
  // The table has 11 rows, but the added row is empty in column 0 and fails the NotEmpty filter,
  // so the view keeps its 10.
  EXPECT_EQ(view(h)->size(), 10u);
  const Json undone = h.ok("undo");
  EXPECT_EQ(undone["total_rows"], 10);
}

// The answer is the number of rows left, 2 of 3, and the undo must return the row to its old
// index, not append it.
TEST(DeleteRow, RemovesTheRowAndUndoPutsItBack) {
  CommandHarness h;
  h.open(kAbc);
  EXPECT_EQ(h.ok("delete_row", R"({"row":1})"), 2);
  EXPECT_EQ(h.rows(), (Cells{{"1", "2", "3"}, {"7", "8", "9"}}));
  h.ok("undo");
  EXPECT_EQ(h.rows(), (Cells{{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}));
}

// The one real edit gives an undo depth of 1. Refused deletions answer the unchanged row count
// without an error and add no history, so the next undo reaches that edit.
TEST(DeleteRow, IgnoresRowsBeyondTheTableAndNeverDeletesTheLastRow) {
  CommandHarness h;
  h.open("a\nonly\n");
  h.ok("update_cell", R"({"row":0,"col":0,"value":"edited"})");
  EXPECT_EQ(h.ok("delete_row", R"({"row":0})"), 1);
  EXPECT_EQ(h.ok("delete_row", R"({"row":1})"), 1);
  EXPECT_EQ(h.ok("delete_row", R"({"row":18446744073709551615})"), 1);
  EXPECT_EQ(h.undo_depth(), 1u);
  h.ok("undo");
  EXPECT_EQ(h.rows(), (Cells{{"only"}})) << "undo reverts the edit before the refused deletion";
}

// Each cell holds its own row number, so a misplaced copy is visible: duplicating row 5 puts a
// second "5" at index 6 and moves "6" to index 7.
TEST(DuplicateRow, InsertsTheCopyBelowItsSource) {
  CommandHarness h;
  h.open("a\n0\n1\n2\n3\n4\n5\n6\n");
  EXPECT_EQ(h.ok("duplicate_row", R"({"row":5})"), 8);
  EXPECT_EQ(h.rows()[6], (std::vector<std::string>{"5"}));
  EXPECT_EQ(h.rows()[7], (std::vector<std::string>{"6"}));
  h.ok("undo");
  EXPECT_EQ(h.rows(), (Cells{{"0"}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}}));
  EXPECT_EQ(h.ok("duplicate_row", R"({"row":6})"), 8);
  EXPECT_EQ(h.rows()[7], (std::vector<std::string>{"6"})) << "the copy of the last row becomes the last row";
}

// Unlike delete_row, which ignores such a row, this command answers an error; the history stays
// empty either way.
TEST(DuplicateRow, RefusesARowBeyondTheTable) {
  for (const char* args : {R"({"row":3})", R"({"row":18446744073709551615})"}) {
    SCOPED_TRACE(args);
    CommandHarness h;
    h.open(kAbc);
    EXPECT_EQ(h.error("duplicate_row", args), "Row out of bounds");
    EXPECT_EQ(h.undo_depth(), 0u);
  }
}

// The copy of row 0 takes index 1 and moves the later rows down, turning x, y, x into x, x, y, x.
// The view's old entry 2 must therefore become 3.
TEST(DuplicateRow, ListsAPassingCopyRightAfterItsSourceInTheView) {
  CommandHarness h;
  h.open("a\nx\ny\nx\n");
  set_filter(h, 0, FilterOp::Equals, "x");
  h.ok("duplicate_row", R"({"row":0})");
  EXPECT_EQ(view(h), (std::vector<uint32_t>{0, 1, 3}));
}

TEST(AddColumn, NamesTheColumnByItsPosition) {
  struct Case {
    size_t columns;
    const char* name;
  };
  // Names count like spreadsheet columns, from the zero-based position of the new column.
  // Positions 0 to 25 take one letter and the next 26 * 26 = 676 take two, so 701 is the last
  // two-letter name, ZZ, and 702 starts at AAA.
  const Case cases[] = {{3, "D"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    std::string csv;
    for (size_t i = 0; i < c.columns; ++i) csv += (i ? ",h" : "h") + std::to_string(i);
    csv += "\n";
    for (size_t i = 0; i < c.columns; ++i) csv += (i ? ",v" : "v");
    CommandHarness h;
    h.open(csv + "\n");
    const Json headers = h.ok("add_column");
    ASSERT_EQ(headers.size(), c.columns + 1);
    EXPECT_EQ(headers.back(), c.name);
    EXPECT_EQ(h.rows()[0].back(), "");
  }
}

// With three columns the fourth is named "D" although the first already has that name. Appending
// shifts no existing column, so the filter on column 0 stays valid and is kept.
TEST(AddColumn, RepeatsAnExistingNameAndKeepsTheFilters) {
  CommandHarness h;
  h.open("D,E,F\n1,2,3\n4,5,6\n");
  set_filter(h, 0, FilterOp::Equals, "4");
  EXPECT_EQ(h.ok("add_column"), Json(Headers{"D", "E", "F", "D"}));
  EXPECT_EQ(view(h), (std::vector<uint32_t>{1}));
  EXPECT_EQ(filter_count(h), 1u);
  EXPECT_EQ(h.ok("undo")["headers"], Json(Headers{"D", "E", "F"}));
  EXPECT_EQ(h.ok("redo")["initial_rows"][0], Json({"1", "2", "3", ""}));
}

// Removing column 1 moves "c" from position 2 to 1, so a filter stored by position would no longer
// point at its column. All filters are dropped, and since they are not part of the undo step, the
// undo brings back the column alone.
TEST(DeleteColumn, DropsTheFiltersAndUndoRestoresOnlyTheColumn) {
  CommandHarness h;
  h.open(kAbc);
  set_filter(h, 2, FilterOp::Equals, "6");
  EXPECT_EQ(h.ok("delete_column", R"({"col":1})"), Json(Headers{"a", "c"}));
  EXPECT_EQ(h.rows(), (Cells{{"1", "3"}, {"4", "6"}, {"7", "9"}}));
  EXPECT_EQ(filter_count(h), 0u);
  EXPECT_FALSE(view(h).has_value());
  const Json undone = h.ok("undo");
  EXPECT_EQ(undone["headers"], Json(Headers{"a", "b", "c"}));
  EXPECT_EQ(undone["initial_rows"], Json({{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}));
  EXPECT_EQ(filter_count(h), 0u);
}

TEST(DeleteColumn, LeavesTheLastColumnAndColumnsBeyondTheTable) {
  struct Case {
    const char* name;
    const char* csv;
    const char* args;
    Headers headers;
  };
  const Case cases[] = {
      {"single column", "only\n1\n", R"({"col":0})", {"only"}},
      {"column beyond the table", "a,b\n1,2\n", R"({"col":2})", {"a", "b"}},
      {"largest column number", "a,b\n1,2\n", R"({"col":18446744073709551615})", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness h;
    h.open(c.csv);
    // A filter is set first because a successful deletion drops the filters: finding it still
    // there shows that the refused call stopped before that.
    set_filter(h, 0, FilterOp::NotEmpty);
    EXPECT_EQ(h.ok("delete_column", c.args), Json(c.headers));
    EXPECT_EQ(h.undo_depth(), 0u);
    EXPECT_EQ(filter_count(h), 1u);
  }
}

// "to" is the index the column has afterwards, not a gap before the move. From 0 to 2, A is taken
// out, leaving B, C, D, and goes in at index 2: B, C, A, D. Filters are dropped here too, as the
// positions change.
TEST(ReorderColumn, MovesTheColumnToItsFinalPosition) {
  struct Case {
    const char* args;
    Headers headers;
    std::vector<std::string> row;
  };
  const Case cases[] = {
      {R"({"from":0,"to":2})", {"B", "C", "A", "D"}, {"b", "c", "a", "d"}},
      {R"({"from":3,"to":0})", {"D", "A", "B", "C"}, {"d", "a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CommandHarness h;
    h.open("A,B,C,D\na,b,c,d\n");
    set_filter(h, 0, FilterOp::NotEmpty);
    EXPECT_EQ(h.ok("reorder_column", c.args), Json(c.headers));
    EXPECT_EQ(h.rows()[0], c.row);
    EXPECT_EQ(filter_count(h), 0u);
    EXPECT_EQ(h.ok("undo")["headers"], Json(Headers{"A", "B", "C", "D"}));
    EXPECT_EQ(h.rows()[0], (std::vector<std::string>{"a", "b", "c", "d"}));
  }
}

// With four columns, 4 is the first invalid index, tried on both sides. These calls answer the
// current headers and leave filters and history untouched.
TEST(ReorderColumn, ChangesNothingForTheSameOrAnOutOfRangePosition) {
  for (const char* args : {R"({"from":1,"to":1})", R"({"from":0,"to":4})", R"({"from":4,"to":0})",
                           R"({"from":18446744073709551615,"to":0})"}) {
    SCOPED_TRACE(args);
    CommandHarness h;
    h.open("A,B,C,D\na,b,c,d\n");
    set_filter(h, 0, FilterOp::NotEmpty);
    EXPECT_EQ(h.ok("reorder_column", args), Json(Headers{"A", "B", "C", "D"}));
    EXPECT_EQ(filter_count(h), 1u);
    EXPECT_EQ(h.undo_depth(), 0u);
  }
}

TEST(UndoRedo, AnswerWhenThereIsNothingToStep) {
  CommandHarness h;
  h.open(kAbc);
  EXPECT_EQ(h.error("undo"), "Nothing to undo");
  EXPECT_EQ(h.error("redo"), "Nothing to redo");
}

// Undo answers the whole table, not the view: three rows come back although only row 1 passes the
// filter by then. The filter itself survives, and the view is recomputed from {0, 1} to {1}.
TEST(UndoRedo, AnswerAllRowsInStorageOrderWhileFiltered) {
  CommandHarness h;
  h.open("a\nx\ny\nx\n");
  set_filter(h, 0, FilterOp::Equals, "y");
  h.ok("update_cell", R"({"row":0,"col":0,"value":"y"})");
  EXPECT_EQ(view(h), (std::vector<uint32_t>{0, 1}));
  const Json undone = h.ok("undo");
  EXPECT_EQ(undone["total_rows"], 3);
  EXPECT_EQ(undone["initial_rows"], Json({{"x"}, {"y"}, {"x"}}));
  EXPECT_EQ(view(h), (std::vector<uint32_t>{1}));
  EXPECT_EQ(filter_count(h), 1u);
}

TEST(UndoRedo, KeepTheHistoryAcrossASaveAndDropItWithTheDocument) {
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "undo_after_save.csv";
  CommandHarness h;
  h.open(kAbc);
  h.ok("update_cell", R"({"row":0,"col":0,"value":"x"})");
  h.ok("save_csv", Json({{"path", path.string()}}).dump());
  EXPECT_EQ(h.ok("undo")["initial_rows"][0][0], "1");
  // Puts a step back on the undo history, so that the final "Nothing to undo" can only come from
  // opening the file, not from the undo above.
  h.ok("redo");
  h.ok("open_file_path", Json({{"path", path.string()}}).dump());
  EXPECT_EQ(h.rows()[0][0], "x");
  EXPECT_EQ(h.error("undo"), "Nothing to undo");
  std::filesystem::remove(path);
}

// The same commands through the bridge, as the page sends them, answer JSON text.
TEST(EditCommands, AnswerThroughTheBridge) {
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "bridge_edits.csv";
  {
    // This harness only writes the CSV file that the bridge opens; its document ends with the
    // scope.
    CommandHarness h;
    h.open(kAbc);
    h.ok("save_csv", Json({{"path", path.string()}}).dump());
  }
  // Declared before the bridge that receives them, so they are destroyed after it.
  FakeDialogs dialogs;
  HeldClipboard clipboard;
  Bridge bridge(dialogs, clipboard);
  ASSERT_TRUE(bridge.call("open_file_path", Json({{"path", path.string()}}).dump()).ok);
  // Each entry pairs a command and its arguments with the expected outcome and text. The calls
  // share one document, so their order matters: the row count goes 3, 4, 5, 4, which makes row 4
  // out of bounds for the second duplicate_row. The undo reverts only the deletion of column "D",
  // so that column is back in front, with empty cells.
  const std::pair<const char*, const char*> calls[][2] = {
      {{"update_cell", R"({"row":0,"col":0,"value":"x"})"}, {"ok", "null"}},
      {{"update_header", R"({"col":0,"value":"A"})"}, {"ok", "null"}},
      {{"add_row", "{}"}, {"ok", "4"}},
      {{"duplicate_row", R"({"row":3})"}, {"ok", "5"}},
      {{"delete_row", R"({"row":4})"}, {"ok", "4"}},
      {{"duplicate_row", R"({"row":4})"}, {"err", "Row out of bounds"}},
      {{"add_column", "{}"}, {"ok", R"(["A","b","c","D"])"}},
      {{"reorder_column", R"({"from":3,"to":0})"}, {"ok", R"(["D","A","b","c"])"}},
      {{"delete_column", R"({"col":0})"}, {"ok", R"(["A","b","c"])"}},
      {{"undo", "{}"},
       {"ok", R"({"headers":["D","A","b","c"],"total_rows":4,"initial_rows":[["","x","2","3"],["","4","5","6"],)"
              R"(["","7","8","9"],["","","",""]],"can_undo":true,"can_redo":true})"}},
      {{"delete_row", R"({"row":-1})"}, {"err", ""}},
  };
  for (const auto& [call, answer] : calls) {
    SCOPED_TRACE(call.first);
    const Reply reply = bridge.call(call.first, call.second);
    EXPECT_EQ(reply.ok, std::string_view(answer.first) == "ok") << reply.text;
    // An entry with empty expected text checks only whether the call succeeded or failed, as for
    // the negative row, where the wording is left open.
    if (*answer.second != '\0') {
      EXPECT_EQ(reply.text, answer.second);
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace veldra
