// Filters: the six tests, how filters combine and reset, and the view after edits.
#include <gtest/gtest.h>

#include "command_harness.hpp"
#include "scattered_rows.hpp"

namespace veldra {
namespace {

// Sends one set_filter command and returns its reply, so the tests below can set a filter and
// check the resulting view in one expression. Commands expected to be refused go through
// session.error instead.
Json filter(CommandHarness& session, int column, std::string_view op, std::string_view value) {
  return session.ok("set_filter", {{"column", column}, {"op", op}, {"value", value}});
}

// The letter-case rules differ by operator. For contains and equals only ASCII letters match in
// either case, so "äpfel" finds row 7 but not row 6. For starts_with and ends_with the whole text
// is lower-cased, so "ÄP" finds both. Spaces count in equals, which leaves out rows 2 and 3,
// whereas empty also accepts the three spaces of row 5.
TEST(SetFilter, KeepsTheRowsWhoseCellPasses) {
  struct Case {
    const char* name;
    std::string op;
    std::string value;
    // Row numbers in the table as stored, counted from 0 without the header, in ascending order.
    Json expected_indices;
  };
  // Rows: 0 "abc", 1 "ABC", 2 "abc ", 3 " abc", 4 "", 5 "   ", 6 "Äpfel", 7 "äPFEL", 8 "xABCx", 9 "İx"
  const Case cases[] = {
      {"contains ignores ASCII case", "contains", "abc", Json::parse("[0,1,2,3,8]")},
      {"contains with an empty value hides every row", "contains", "", Json::parse("[]")},
      {"contains keeps non-ASCII case", "contains", "äpfel", Json::parse("[7]")},
      {"equals compares whole cells ignoring ASCII case", "equals", "abc", Json::parse("[0,1]")},
      {"equals with an empty value finds empty cells", "equals", "", Json::parse("[4]")},
      {"equals folds only ASCII letters", "equals", "äpfel", Json::parse("[7]")},
      {"starts_with lower-cases fully", "starts_with", "ÄP", Json::parse("[6,7]")},
      {"starts_with of a lower-cased dotted I", "starts_with", "i", Json::parse("[9]")},
      {"starts_with with an empty value keeps every row", "starts_with", "", Json::parse("[0,1,2,3,4,5,6,7,8,9]")},
      {"ends_with lower-cases fully", "ends_with", "BC", Json::parse("[0,1,3]")},
      {"ends_with a non-ASCII operand", "ends_with", "ÄPFEL", Json::parse("[6,7]")},
      {"empty matches blank cells", "empty", "ignored", Json::parse("[4,5]")},
      {"not_empty matches the others", "not_empty", "", Json::parse("[0,1,2,3,6,7,8,9]")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness session;
    // A fresh document for each case keeps filters from piling up. Row 4 is written as a pair of
    // quotes, the CSV form of an empty field.
    session.open("v\nabc\nABC\nabc \n abc\n\"\"\n   \nÄpfel\näPFEL\nxABCx\nİx\n");
    const Json result = filter(session, 0, c.op, c.value);
    EXPECT_EQ(result["initial_indices"], c.expected_indices);
    // The two can be compared because ten rows fit within the fifty that a reply holds; for a
    // larger result filtered_total would exceed the number of indices.
    EXPECT_EQ(result["filtered_total"], c.expected_indices.size());
    EXPECT_EQ(result["total_rows"], 10);
  }
}

// The table has one column, so columns 5 and 7 do not exist. Such a filter is accepted and listed
// like any other: "empty" on it passes both rows, and "not_empty" passes none.
TEST(SetFilter, TreatsAColumnBeyondTheLastAsEmptyCells) {
  CommandHarness session;
  session.open("a\nx\ny\n");
  EXPECT_EQ(filter(session, 5, "empty", "")["filtered_total"], 2);
  // This filter is added to the one on column 5, and a row must pass both to be shown.
  const Json result = filter(session, 7, "not_empty", "");
  EXPECT_EQ(result["filtered_total"], 0);
  EXPECT_EQ(result["initial_rows"], Json::array());
  EXPECT_EQ(result["filter_columns"], Json::parse("[5,7]"));
}

TEST(SetFilter, RefusesUnknownOperatorsAndKeepsTheFilters) {
  CommandHarness session;
  // The operator here is a valid one, so the refusal can only come from the missing document.
  EXPECT_EQ(session.error("set_filter", {{"column", 0}, {"op", "contains"}, {"value", "x"}}), "No file loaded");
  session.open("a\nx\ny\n");
  filter(session, 0, "equals", "x");
  // Operator names must match exactly, including their case; the empty name is refused too.
  for (const char* op : {"Contains", "CONTAINS", "equal", ""}) {
    SCOPED_TRACE(op);
    EXPECT_EQ(session.error("set_filter", {{"column", 0}, {"op", op}, {"value", "x"}}), "Unknown filter operator");
  }
  // Only the row "x" passes the filter set before the loop. Had a refused command removed that
  // filter, the total would be 2.
  EXPECT_EQ(session.ok("get_filter_state")["filtered_total"], 1);
}

TEST(SetFilter, ReplacesTheColumnsFilterAndMovesItLast) {
  CommandHarness session;
  session.open("a,b,c\nx,1,p\ny,2,q\n");
  filter(session, 2, "equals", "p");
  filter(session, 0, "not_empty", "");
  // Column 2 was filtered first, so keeping its old place would give [2,0]. The new filter
  // replaces "p" instead of joining it: row 1 has "q", and no row could pass both.
  const Json result = filter(session, 2, "equals", "q");
  EXPECT_EQ(result["filter_columns"], Json::parse("[0,2]"));
  EXPECT_EQ(result["initial_indices"], Json::parse("[1]"));
}

TEST(ClearFilter, KeepsTheOtherFiltersAndRecomputesTheView) {
  CommandHarness session;
  session.open("a,b,c,d\nx,,,1\nx,,,2\ny,,,1\n");
  filter(session, 0, "equals", "x");
  // Column 0 passes rows 0 and 1, column 3 passes rows 0 and 2, and only row 0 is in both.
  EXPECT_EQ(filter(session, 3, "equals", "1")["initial_indices"], Json::parse("[0]"));
  const Json cleared = session.ok("clear_filter", {{"column", 0}});
  // Row 2 was hidden by the cleared filter and has to come back, so the view must be worked out
  // from the table again and not from the rows that were showing.
  EXPECT_EQ(cleared["initial_indices"], Json::parse("[0,2]"));
  EXPECT_EQ(cleared["filter_columns"], Json::parse("[3]"));
  // Clearing a column that has no filter is no error: it changes nothing and answers the current
  // state.
  EXPECT_EQ(session.ok("clear_filter", {{"column", 1}}), cleared);
}

TEST(ClearAllFilters, ShowsEveryRowAgain) {
  CommandHarness session;
  session.open("a\nx\ny\nz\n");
  filter(session, 0, "equals", "nothing");
  const Json result = session.ok("clear_all_filters");
  // Comparing the whole object also fixes its set of keys, and get_filter_state must answer the
  // same shape.
  EXPECT_EQ(result, Json::parse(R"({"filtered_total":3,"total_rows":3,"initial_rows":[["x"],["y"],["z"]],
                                    "initial_indices":[0,1,2],"filter_columns":[]})"));
  EXPECT_EQ(session.ok("get_filter_state"), result);
}

TEST(FilterResult, HoldsTheFirstFiftyPassingRows) {
  std::string csv = "n,keep\n";
  for (int r = 0; r < 300; ++r) csv += std::to_string(r) + "," + (r % 2 == 0 ? "y" : "") + "\n";
  CommandHarness session;
  session.open(csv);
  const Json result = filter(session, 1, "not_empty", "");
  EXPECT_EQ(result["filtered_total"], 150);
  ASSERT_EQ(result["initial_indices"].size(), 50u);
  ASSERT_EQ(result["initial_rows"].size(), 50u);
  // Even rows pass, so the passing row at place 49 is row 2 * 49 = 98.
  EXPECT_EQ(result["initial_indices"][49], 98);
  EXPECT_EQ(result["initial_rows"][49], Json::parse(R"(["98","y"])"));
}

// Large enough that the view is computed by several threads, whose parts must join in order.
TEST(FilterView, ListsPassingRowsOfALargeTableInStorageOrder) {
  std::string csv = "v\n";
  for (int r = 0; r < 100'000; ++r) csv += (r % 7 == 0 ? "hit" : "miss") + std::to_string(r) + "\n";
  CommandHarness session;
  session.open(csv);
  // Every seventh row from row 0 is a hit, so the count is 100,000 / 7 rounded up, which is
  // 14,286.
  EXPECT_EQ(filter(session, 0, "starts_with", "HIT")["filtered_total"], (100'000 + 6) / 7);
  // While a filter is set, start counts places in the filtered view, not stored rows: place 14000
  // is row 14000 * 7 = 98000.
  const Json window = session.ok("fetch_rows", {{"start", 14000}, {"count", 3}});
  EXPECT_EQ(window["indices"], Json::parse("[98000,98007,98014]"));
}

TEST(FilterView, FollowsEditsUndoAndRedo) {
  CommandHarness session;
  session.open("a\nkeep\nkeep\n");
  filter(session, 0, "equals", "keep");
  session.ok("update_cell", {{"row", 0}, {"col", 0}, {"value", "gone"}});
  EXPECT_EQ(session.ok("get_filter_state")["initial_indices"], Json::parse("[1]"));
  session.ok("undo");
  EXPECT_EQ(session.ok("get_filter_state")["initial_indices"], Json::parse("[0,1]"));
  session.ok("redo");
  EXPECT_EQ(session.ok("get_filter_state")["initial_indices"], Json::parse("[1]"));
  session.ok("add_row");
  // The added row is empty and therefore hidden, yet the edit reaches it by its stored row number
  // 2. "KEEP" then passes because equals ignores ASCII case.
  session.ok("update_cell", {{"row", 2}, {"col", 0}, {"value", "KEEP"}});
  EXPECT_EQ(session.ok("get_filter_state")["initial_indices"], Json::parse("[1,2]"));
}

TEST(FilterView, IsDroppedWhenAColumnIsDeletedOrMovedButNotWhenRenamed) {
  CommandHarness session;
  session.open("a,b\nx,1\ny,2\n");
  filter(session, 0, "equals", "x");
  session.ok("update_header", {{"col", 0}, {"value", "renamed"}});
  session.ok("add_column");
  EXPECT_EQ(session.ok("get_filter_state")["filter_columns"], Json::parse("[0]"));
  // The filter refers to its column by position, and a move changes which column that position
  // means. Both rows show again once it is dropped.
  session.ok("reorder_column", {{"from", 0}, {"to", 1}});
  EXPECT_EQ(session.ok("get_filter_state")["filtered_total"], 2);
  filter(session, 1, "equals", "x");
  // The deleted column is the one added above, not the filtered one; deleting any column drops the
  // filters.
  session.ok("delete_column", {{"col", 2}});
  EXPECT_EQ(session.ok("get_filter_state")["filter_columns"], Json::array());
}

TEST(FilterView, RidesAlongWithEveryResultThatCarriesRowsWhileFiltered) {
  struct Case {
    const char* name;
    const char* cmd;
    Json args;
  };
  const Case cases[] = {
      {"sort", "sort_column", {{"col", 0}, {"ascending", false}}},
      {"replace all", "replace_all", {{"find", "k"}, {"replace", "K"}, {"caseSensitive", true}}},
      {"replace one", "replace_one", {{"row", 2}, {"col", 1}, {"find", "3"}, {"replace", "4"}, {"caseSensitive", true}}},
      {"cut", "cut_range", {{"startRow", 0}, {"endRow", 0}, {"startCol", 1}, {"endCol", 1}}},
      {"paste", "paste_range", {{"selStartRow", 1}, {"selEndRow", 1}, {"selStartCol", 1}, {"selEndCol", 1}, {"text", "9"}}},
      {"undo", "undo", Json::object()},
      {"redo", "redo", Json::object()},
  };
  // Something to undo and something to redo, in a row the filter hides.
  const auto prepare = [](CommandHarness& session) {
    // After these steps row 1 holds "7", with the change from "2" left to undo and the change to
    // "8" left to redo.
    session.open("a,b\nkeep,1\nno,2\nkeep,3\nkeep,5\n");
    session.ok("update_cell", {{"row", 1}, {"col", 1}, {"value", "7"}});
    session.ok("update_cell", {{"row", 1}, {"col", 1}, {"value", "8"}});
    session.ok("undo");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness plain;
    prepare(plain);
    // The same command runs in two separate sessions, since each case changes its document and its
    // history.
    EXPECT_FALSE(plain.ok(c.cmd, c.args).contains("filter_state")) << "nothing extra without a filter";
    CommandHarness filtered;
    prepare(filtered);
    filter(filtered, 0, "equals", "keep");
    const Json result = filtered.ok(c.cmd, c.args);
    ASSERT_TRUE(result.contains("filter_state"));
    // The state sent along must match what a query right after the command answers, so it has to
    // be computed after the change, not before it.
    EXPECT_EQ(result["filter_state"], filtered.ok("get_filter_state"));
  }
}

TEST(FilterView, IsDroppedWithTheDocument) {
  CommandHarness session;
  session.open("a\nx\n");
  filter(session, 0, "equals", "nothing");
  session.ok("new_file");
  EXPECT_EQ(session.ok("get_filter_state")["filter_columns"], Json::array());
}

// Rows scattered across the text by a sort are tested in the text's order; the view must still list
// the passing rows in storage order.
TEST(FilterView, ListsTheSameRowsWhereverTheRowsLie) {
  std::vector<std::string> lines;
  for (int r = 0; r < 60'000; ++r) lines.push_back((r % 7 == 0 ? "hit" : "miss") + std::to_string(r) + "\n");
  ScatteredRows rows("v\n", lines);
  // A changed row is no longer read from the file's text.
  rows.scattered.ok("update_cell", {{"row", 3}, {"col", 0}, {"value", "hit again"}});
  // Both sessions get the same edit; otherwise their replies could not be compared.
  rows.in_file_order.ok("update_cell", {{"row", 3}, {"col", 0}, {"value", "hit again"}});
  const Json scattered = filter(rows.scattered, 0, "starts_with", "HIT");
  EXPECT_EQ(scattered, filter(rows.in_file_order, 0, "starts_with", "HIT"));
  // The filter reply carries at most fifty rows, so this window, as long as the table, compares
  // the passing rows beyond them as well.
  const Json window = {{"start", 0}, {"count", 60'000}};
  EXPECT_EQ(rows.scattered.ok("fetch_rows", window), rows.in_file_order.ok("fetch_rows", window));
}

}  // namespace
}  // namespace veldra
