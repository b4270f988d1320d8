// Search and replace over every cell of the table, hidden rows included.
#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace veldra {
namespace {

// Builds the answer expected of search_csv. Arrays are compared in order, so the cells must be
// given row by row, left to right. Starting from an array makes hits({}) an empty list, where a
// default Json would be null.
Json hits(std::initializer_list<std::pair<int, int>> cells) {
  Json list = Json::array();
  for (const auto& [row, col] : cells) list.push_back({{"row", row}, {"col", col}});
  return list;
}

TEST(SearchCsv, ListsMatchingCellsRowByRowLeftToRight) {
  struct Case {
    const char* name;
    std::string query;
    bool case_sensitive;
    Json expected;
  };
  // Folding covers ASCII letters only: "abc" finds "xABCx" and "aBc", but "àbc" does not find
  // "ÀBC", because à and À stay different. "abc " would match if its trailing blank were trimmed.
  const Case cases[] = {
      {"ignoring ASCII case", "abc", false, hits({{0, 1}, {1, 0}})},
      {"case sensitive", "aBc", true, hits({{1, 0}})},
      {"non-ASCII letters keep their case", "àbc", false, hits({})},
      {"a blank finds cells holding one", " ", false, hits({{2, 0}})},
      {"the query is not trimmed", "abc ", false, hits({})},
      {"an empty query finds nothing", "", false, hits({})},
  };
  // One session serves all the cases, since a search leaves the table as it is.
  CommandHarness session;
  session.open("h1,h2\nx,xABCx\naBc,ÀBC\na b,\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(session.ok("search_csv", {{"query", c.query}, {"caseSensitive", c.case_sensitive}}), c.expected);
  }
}

TEST(SearchCsv, FindsHitsInRowsAFilterHidesAndNeverInHeaders) {
  CommandHarness session;
  session.open("key,v\nx,1\ny,key\n");
  session.ok("set_filter", {{"column", 0}, {"op", "equals"}, {"value", "x"}});
  // The filter shows only row 0, yet the hit in hidden row 1 is listed, by its storage row. The
  // header "key" would have been a further hit if headers were searched.
  EXPECT_EQ(session.ok("search_csv", {{"query", "key"}, {"caseSensitive", false}}), hits({{1, 1}}));
}

TEST(SearchCsv, AnswersEveryCellOfATableThatMatchesEverywhere) {
  constexpr int kRows = 70'000;  // spread over several threads
  std::string csv = "a,b\n";
  for (int r = 0; r < kRows; ++r) csv += "x,xx\n";
  CommandHarness session;
  session.open(csv);
  const Json found = session.ok("search_csv", {{"query", "X"}, {"caseSensitive", false}});
  // Both cells of each row match, so hit i must lie in row i / 2 and column i % 2: hit 9973 is row
  // 4986, column 1. The odd stride makes the samples alternate between the columns.
  ASSERT_EQ(found.size(), size_t{2 * kRows});
  for (size_t i = 0; i < found.size(); i += 9973) {
    EXPECT_EQ(found[i], Json({{"row", i / 2}, {"col", i % 2}}));
  }
  EXPECT_EQ(session.ok("search_csv", {{"query", ""}, {"caseSensitive", false}}), hits({}));
}

// A list too long for one answer is refused; the hits are kept all the same, for stepping.
TEST(SearchCsv, RefusesToListMoreThanAMillionHitsButKeepsThem) {
  // Two hits a row make 1,000,002, just over the limit for a list.
  constexpr int kRows = 500'001;
  std::string csv = "a,b\n";
  for (int r = 0; r < kRows; ++r) csv += "x,x\n";
  CommandHarness session;
  session.open(csv);
  EXPECT_EQ(session.error("search_csv", {{"query", "x"}, {"caseSensitive", false}}), "Too many hits to list: 1000002");
  // Going back from no hit answers the last one; its index of 1,000,001 shows that the hits were
  // kept in full and not cut at the limit.
  EXPECT_EQ(session.ok("search_step", {{"index", nullptr}, {"forward", false}})["index"], 1'000'001);
  // These two edits take away both hits of row 0, which leaves exactly a million: the limit itself
  // is still listed.
  session.ok("update_cell", {{"row", 0}, {"col", 0}, {"value", "y"}});
  session.ok("update_cell", {{"row", 0}, {"col", 1}, {"value", "y"}});
  EXPECT_EQ(session.ok("search_csv", {{"query", "x"}, {"caseSensitive", false}}).size(), 1'000'000u);
}

TEST(SearchCsv, NeedsADocument) {
  CommandHarness session;
  EXPECT_EQ(session.error("search_csv", {{"query", "x"}, {"caseSensitive", false}}), "No file loaded");
}

TEST(ReplaceOne, ReplacesEveryMatchInOneCellAsOneEdit) {
  CommandHarness session;
  session.open("a,b\na-a-a,a\n");
  const Json result =
      session.ok("replace_one", {{"row", 0}, {"col", 0}, {"find", "a"}, {"replace", "b"}, {"caseSensitive", true}});
  // The count is of cells, not of occurrences: three are replaced in "a-a-a" and the answer is 1.
  // The "a" in the next cell stays, as only the given position is touched.
  EXPECT_EQ(result, Json::parse(R"({"count":1,"total_rows":1,"initial_rows":[["b-b-b","a"]],
                                    "can_undo":true,"can_redo":false})"));
  EXPECT_EQ(session.ok("undo")["initial_rows"], Json::parse(R"([["a-a-a","a"]])"));
}

TEST(ReplaceOne, ChangesNothingForEmptyOrIdenticalTextsAndPositionsOutside) {
  struct Case {
    const char* name;
    int row;
    int col;
    std::string find;
    std::string replace;
    bool case_sensitive;
  };
  // The table has one row and two columns, so row 1 and column 2 are the first positions outside.
  // They answer a count of 0 like the other cases, not an error.
  const Case cases[] = {
      {"row equal to the row count", 1, 0, "x", "y", true},
      {"column beyond the last", 0, 2, "x", "y", true},
      {"empty find", 0, 0, "", "y", true},
      {"find equal to replace ignoring case", 0, 0, "x", "x", false},
      {"no occurrence", 0, 0, "q", "y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session for each case means that can_undo could only be true through the replace
    // itself.
    CommandHarness session;
    session.open("a,b\nx,y\n");
    const Json result = session.ok("replace_one", {{"row", c.row}, {"col", c.col}, {"find", c.find},
                                                   {"replace", c.replace}, {"caseSensitive", c.case_sensitive}});
    EXPECT_EQ(result["count"], 0);
    EXPECT_EQ(result["initial_rows"], Json::parse(R"([["x","y"]])"));
    EXPECT_FALSE(result["can_undo"]);
  }
}

TEST(ReplaceOne, ReachesARowTheFilterHidesAndDropsItFromTheView) {
  CommandHarness session;
  session.open("a\nkeep\nhidden\nkeep me\n");
  session.ok("set_filter", {{"column", 0}, {"op", "contains"}, {"value", "keep"}});
  // The row is a storage row: "keep me" is row 2 but stands at place 1 in the view. Once it reads
  // "drop me" it no longer passes the filter, so the view has to be worked out again and only row
  // 0 is left.
  session.ok("replace_one", {{"row", 2}, {"col", 0}, {"find", "keep"}, {"replace", "drop"}, {"caseSensitive", true}});
  const Json state = session.ok("get_filter_state");
  EXPECT_EQ(state["initial_indices"], Json::parse("[0]"));
}

TEST(ReplaceAll, ReplacesInEveryCellAsOneUndoStep) {
  CommandHarness session;
  session.open("a,b\nxax,b\nA,aaa\nq,r\n");
  // Occurrences are taken from the left without overlap, so "aaa" becomes "ba": the first two
  // letters are replaced and the third stays.
  const Json result = session.ok("replace_all", {{"find", "aa"}, {"replace", "b"}, {"caseSensitive", false}});
  EXPECT_EQ(result["count"], 1);
  // Now "xax", "A" and "ba" match, which gives 3. The undo below takes back these three cells
  // together and leaves the first replace in place.
  const Json again = session.ok("replace_all", {{"find", "a"}, {"replace", "Z"}, {"caseSensitive", false}});
  EXPECT_EQ(again["count"], 3);
  const Json replaced = Json::parse(R"([["xZx","b"],["Z","bZ"],["q","r"]])");
  EXPECT_EQ(again["initial_rows"], replaced);
  EXPECT_EQ(session.ok("undo")["initial_rows"], Json::parse(R"([["xax","b"],["A","ba"],["q","r"]])"));
  EXPECT_EQ(session.ok("redo")["initial_rows"], replaced);
}

TEST(ReplaceAll, CountsACellWhoseTextStaysTheSameInOtherCase) {
  CommandHarness session;
  session.open("a\nx\nX\n");
  // Find and replace are equal only when case is ignored, so this is not the case of identical
  // texts that does nothing. Both cells match and both count, although "X" is written back
  // unchanged.
  const Json result = session.ok("replace_all", {{"find", "x"}, {"replace", "X"}, {"caseSensitive", false}});
  EXPECT_EQ(result["count"], 2);
  EXPECT_EQ(result["initial_rows"], Json::parse(R"([["X"],["X"]])"));
}

TEST(ReplaceAll, ThatChangesNothingLeavesTheHistoryAlone) {
  struct Case {
    const char* name;
    std::string find;
    std::string replace;
  };
  const Case cases[] = {{"no occurrence", "q", "r"}, {"empty find", "", "r"}, {"find equal to replace", "x", "x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness session;
    session.open("a\nx\n");
    // The edit and its undo leave one step to redo. Recording a new step would discard it, so
    // being able to redo "y" afterwards shows that the replace recorded nothing.
    session.ok("update_cell", {{"row", 0}, {"col", 0}, {"value", "y"}});
    session.ok("undo");
    const Json result = session.ok("replace_all", {{"find", c.find}, {"replace", c.replace}, {"caseSensitive", true}});
    EXPECT_EQ(result["count"], 0);
    EXPECT_TRUE(result["can_redo"]);
    EXPECT_EQ(session.ok("redo")["initial_rows"], Json::parse(R"([["y"]])"));
  }
}

TEST(ReplaceAll, AnswersStorageOrderAndRefreshesTheView) {
  CommandHarness session;
  session.open("a\nb1\na2\nb3\n");
  session.ok("set_filter", {{"column", 0}, {"op", "starts_with"}, {"value", "a"}});
  // Rows 0 and 2 are hidden by the filter and are changed all the same. The answer lists all three
  // rows in storage order, whatever the view, while the filter state asked for next has taken in
  // the two rows that now start with "a".
  const Json result = session.ok("replace_all", {{"find", "b"}, {"replace", "a"}, {"caseSensitive", true}});
  EXPECT_EQ(result["total_rows"], 3);
  EXPECT_EQ(result["initial_rows"], Json::parse(R"([["a1"],["a2"],["a3"]])"));
  EXPECT_EQ(session.ok("get_filter_state")["filtered_total"], 3);
  session.ok("undo");
  EXPECT_EQ(session.ok("get_filter_state")["initial_indices"], Json::parse("[1]"));
}

TEST(ReplaceAll, ChangesTensOfThousandsOfCellsExactlyAsOneByOne) {
  // Enough hits for the work to be split across threads, rows with one, two and three hits (so a
  // split can fall inside a row), quoted file rows and rows edited before the replace.
  const size_t rows = 40'000;
  std::string csv = "a,b,c\n";
  for (size_t i = 0; i < rows; ++i) {
    csv += "x" + std::to_string(i) + "," + (i % 7 == 0 ? "\"x,y\"" : "y") + "," + (i % 3 != 0 ? "axa" : "b") + "\n";
  }
  CommandHarness session;
  session.open(csv);
  // Row 21 had a quoted "x,y" in the file, the other two a plain "y". The replace has to work on
  // the edited texts and not on those of the file.
  for (int row : {5, 21, 39'999}) session.ok("update_cell", {{"row", row}, {"col", 1}, {"value", "edited x"}});
  // Read after the edits, so the undo further down must bring back the edited texts too.
  const Json before = session.all_rows();
  Json expected = before;
  int count = 0;
  for (Json& row : expected) {
    for (Json& cell : row) {
      std::string text = cell.get<std::string>();
      if (text.find('x') == std::string::npos) continue;
      ++count;
      // The search goes on behind the two letters just put in, so inserted text is not looked at
      // again; "axa" becomes "aQQa". This plain loop is the reference for the threaded replace.
      for (size_t at = text.find('x'); at != std::string::npos; at = text.find('x', at + 2)) text.replace(at, 1, "QQ");
      cell = text;
    }
  }
  // Guards the size the test relies on: 40,000 hits in column 0, 5,717 in column 1 and 26,666 in
  // column 2 make 72,383 cells.
  ASSERT_GT(count, 70'000);

  const Json result = session.ok("replace_all", {{"find", "x"}, {"replace", "QQ"}, {"caseSensitive", true}});
  EXPECT_EQ(result["count"], count);
  EXPECT_EQ(session.all_rows(), expected);
  session.ok("undo");
  EXPECT_EQ(session.all_rows(), before);
  session.ok("redo");
  EXPECT_EQ(session.all_rows(), expected);
}

TEST(ReplaceAll, NeedsADocument) {
  CommandHarness session;
  // Both replace commands must refuse before looking at their arguments' effect, unlike a position
  // outside an open table, which answers a count of 0.
  EXPECT_EQ(session.error("replace_all", {{"find", "x"}, {"replace", "y"}, {"caseSensitive", true}}),
            "No file loaded");
  EXPECT_EQ(session.error("replace_one", {{"row", 0}, {"col", 0}, {"find", "x"}, {"replace", "y"},
                                          {"caseSensitive", true}}),
            "No file loaded");
}

}  // namespace
}  // namespace veldra
