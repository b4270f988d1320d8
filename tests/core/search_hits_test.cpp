// The hits of the last search kept in the core: their count, stepping through them with and
// without filters, the hits of the drawn rows, and finding them again after the table changed.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "cancelled_work.hpp"
#include "command_harness.hpp"

namespace veldra {
namespace {

// Hits of "a", in order: (0,0) (0,2) (2,1) (3,0) (3,1).
constexpr std::string_view kTable = "h1,h2,h3\na,x,a\nx,x,x\nx,a,x\na,a,x\n";

// Besides answering the number of hits, the command leaves them kept in the core, so search_step
// and search_marks later in a test work on the result of the last call made here.
Json find_all(CommandHarness& session, const std::string& query) {
  return session.ok("search_count", {{"query", query}, {"caseSensitive", false}});
}

// No index is sent as JSON null, which stands for having no current hit: forward then answers the
// first hit and back the last one.
Json step(CommandHarness& session, std::optional<int> from, bool forward) {
  return session.ok("search_step", {{"index", from ? Json(*from) : Json(nullptr)}, {"forward", forward}});
}

// The answer expected of a step. `row` counts storage rows without the header, `view` is that
// row's place among the rows shown and null when a filter hides it, and `total` counts hidden hits
// too.
Json at(int index, int row, int col, std::optional<int> view, int total) {
  return {{"index", index}, {"row", row}, {"col", col}, {"view", view ? Json(*view) : Json(nullptr)}, {"total", total}};
}

struct StepCase {
  const char* name;
  std::optional<int> from;
  bool forward;
  Json expected;
};

// Each case brings its own starting index, so the order of the cases doesn't matter and a failed
// one doesn't upset those after it.
void check_steps(CommandHarness& session, std::initializer_list<StepCase> cases) {
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(step(session, c.from, c.forward), c.expected);
  }
}

TEST(SearchHits, CountsAndStepsThroughEveryHitGoingRoundTheEnds) {
  CommandHarness session;
  session.open(kTable);
  // The upper-case query must find the lower-case cells, since find_all ignores case.
  EXPECT_EQ(find_all(session, "A"), 5);
  // Index 99 is taken as 4, the last of the five hits, so going forward from it comes round to 0
  // just as it does from 4 itself.
  check_steps(session, {
                           {"first", std::nullopt, true, at(0, 0, 0, 0, 5)},
                           {"last when going back from none", std::nullopt, false, at(4, 3, 1, 3, 5)},
                           {"next within a row", 0, true, at(1, 0, 2, 0, 5)},
                           {"next across rows without hits", 1, true, at(2, 2, 1, 2, 5)},
                           {"after the last comes the first", 4, true, at(0, 0, 0, 0, 5)},
                           {"before the first comes the last", 0, false, at(4, 3, 1, 3, 5)},
                           {"previous across rows", 2, false, at(1, 0, 2, 0, 5)},
                           {"an index past the end counts as the last", 99, true, at(0, 0, 0, 0, 5)},
                       });
}

TEST(SearchHits, StepsOnlyThroughRowsAFilterShows) {
  CommandHarness session;
  session.open(kTable);
  find_all(session, "a");
  // Row 0 has "a" in column 2 and is hidden, which takes hits 0 and 1 out of reach. Storage rows
  // 1, 2 and 3 become view rows 0, 1 and 2, so hit 2 in row 2 is expected with view 1, while the
  // total stays 5.
  session.ok("set_filter", {{"column", 2}, {"op", "equals"}, {"value", "x"}});  // shows rows 1, 2, 3
  // Hidden hits may still be the starting point. Back from 1 passes over hidden hit 0, goes round
  // the start and lands on 4; forward from 4 goes round the end, passes over 0 and 1 and lands on
  // 2.
  check_steps(session, {
                           {"first shown", std::nullopt, true, at(2, 2, 1, 1, 5)},
                           {"from a hidden hit forward", 0, true, at(2, 2, 1, 1, 5)},
                           {"from a hidden hit back, round the start", 1, false, at(4, 3, 1, 2, 5)},
                           {"round the end past hidden hits", 4, true, at(2, 2, 1, 1, 5)},
                           {"back within a shown row", 4, false, at(3, 3, 0, 2, 5)},
                       });
  // No cell of column 0 holds this text, so the view is empty. A step then falls back to the
  // neighbour it would give without a filter and marks it with a null view, instead of answering
  // that there are no hits.
  session.ok("set_filter", {{"column", 0}, {"op", "equals"}, {"value", "nothing"}});
  check_steps(session, {
                           {"none shown: the plain next", 1, true, at(2, 2, 1, std::nullopt, 5)},
                           {"none shown: the plain previous round the start", 0, false, at(4, 3, 1, std::nullopt, 5)},
                       });
}

TEST(SearchHits, PassesOverLongStretchesWithoutHits) {
  std::string csv = "a,b\n";
  // Only rows 5 and 700 match, so a step has to cross hundreds of rows without hits, and with two
  // hits both directions from index 0 lead to index 1.
  for (int r = 0; r < 1000; ++r) csv += (r == 5 || r == 700 ? "x,needle\n" : "x,y\n");
  CommandHarness session;
  session.open(csv);
  EXPECT_EQ(find_all(session, "needle"), 2);
  check_steps(session, {{"forward", 0, true, at(1, 700, 1, 700, 2)}, {"back round", 0, false, at(1, 700, 1, 700, 2)}});
  // Both needle rows fail this filter while the other 998 pass: many rows are shown, yet none has
  // a hit, and the plain next hit is answered with a null view.
  session.ok("set_filter", {{"column", 1}, {"op", "equals"}, {"value", "y"}});
  check_steps(session, {{"all hidden", 0, true, at(1, 700, 1, std::nullopt, 2)}});
  session.ok("set_filter", {{"column", 1}, {"op", "not_empty"}, {"value", ""}});
  check_steps(session, {{"all shown again", 1, true, at(0, 5, 1, 5, 2)}});
}

TEST(SearchHits, KeepsTensOfThousandsOfHitsInOrderAcrossThreads) {
  constexpr int kRows = 70'000;
  std::string csv = "a,b,c\n";
  // Every third row has two hits, in columns 0 and 2, and the others have one in column 1. That
  // makes 23,334 * 2 + 46,666 = 93,334 hits whose columns depend on the row, so a part joined in
  // the wrong place would show.
  for (int r = 0; r < kRows; ++r) csv += r % 3 == 0 ? "x,-,xx\n" : "-,x,-\n";
  CommandHarness session;
  session.open(csv);
  // The full list serves as the reference for the steps. It may be case sensitive although
  // find_all is not, because the table holds no upper-case X.
  const Json listed = session.ok("search_csv", {{"query", "x"}, {"caseSensitive", true}});
  EXPECT_EQ(find_all(session, "x"), listed.size());
  // The odd stride makes the samples fall on each place in the repeating pattern of four hits. The
  // bound keeps i + 1 within the list, as no step here should go round the end.
  for (size_t i = 0; i + 1 < listed.size(); i += 7919) {
    const Json next = step(session, static_cast<int>(i), true);
    EXPECT_EQ(next["index"], i + 1);
    EXPECT_EQ(next["row"], listed[i + 1]["row"]);
    EXPECT_EQ(next["col"], listed[i + 1]["col"]);
    EXPECT_EQ(step(session, static_cast<int>(i + 1), false)["index"], i);
  }
}

TEST(SearchHits, MarksTheHitsOfTheRowsInAWindowOfTheView) {
  CommandHarness session;
  session.open(kTable);
  // `start` and `count` are measured in rows of the view, not of storage, and the hits come back
  // with their view row; the total covers the whole table whatever the window.
  const auto marks = [&](int start, int count) {
    return session.ok("search_marks", {{"start", start}, {"count", count}});
  };
  EXPECT_EQ(marks(0, 10), Json::parse(R"({"total":0,"hits":[]})")) << "before any search";
  find_all(session, "a");
  // The window holds rows 1 and 2, of which only row 2 has a hit.
  EXPECT_EQ(marks(1, 2), Json::parse(R"({"total":5,"hits":[{"view":2,"col":1}]})"));
  // A window reaching past the last row is cut off there, and one that starts beyond it, as below,
  // gives an empty list rather than an error.
  EXPECT_EQ(marks(3, 100), Json::parse(R"({"total":5,"hits":[{"view":3,"col":0},{"view":3,"col":1}]})"));
  EXPECT_EQ(marks(9, 5)["hits"], Json::array());
  session.ok("set_filter", {{"column", 2}, {"op", "equals"}, {"value", "x"}});
  // The view now begins at storage row 1, so storage row 2 with its hit in column 1 is reported as
  // view row 1.
  EXPECT_EQ(marks(0, 2)["hits"], Json::parse(R"([{"view":1,"col":1}])"));
}

TEST(SearchHits, AreFoundAgainAfterTheTableChanged) {
  CommandHarness session;
  session.open(kTable);
  find_all(session, "a");
  // The new hit (1,0) comes between (0,2) and (2,1) and so takes index 2; the hits after it move
  // up by one and the total becomes 6.
  session.ok("update_cell", {{"row", 1}, {"col", 0}, {"value", "cat"}});
  EXPECT_EQ(step(session, 1, true), at(2, 1, 0, 1, 6)) << "a new hit in an edited cell";
  // Row 0 takes its two hits along, leaving 4, and the edited "cat" row moves up to become the
  // first hit.
  session.ok("delete_row", {{"row", 0}});
  EXPECT_EQ(step(session, std::nullopt, true), at(0, 0, 0, 0, 4)) << "rows moved up";
  session.ok("undo");
  EXPECT_EQ(session.ok("search_marks", {{"start", 0}, {"count", 1}}),
            Json::parse(R"({"total":6,"hits":[{"view":0,"col":0},{"view":0,"col":2}]})"));
  // Of the six hits, those in column 0 of rows 0, 1 and 3 go. The last one left was (3,1) and is
  // now (3,0), with index 2.
  session.ok("delete_column", {{"col", 0}});
  EXPECT_EQ(step(session, std::nullopt, false), at(2, 3, 0, 3, 3)) << "columns moved left";
}

// How the kept hits follow each kind of change: in place for changes that only set cells' texts,
// found again for changes that move rows or columns.
enum class Follows { InPlace, FoundAgain };

struct ChangeCase {
  const char* name;
  std::vector<std::pair<const char*, Json>> calls;
  int total;  // hits of "a" afterwards
  Follows follows;
};

// The window is larger than any table made below, and no filter is set there, so this answers all
// the kept hits.
Json all_marks(CommandHarness& session) { return session.ok("search_marks", {{"start", 0}, {"count", 1000}}); }

TEST(SearchHits, StayRightAfterEachKindOfChange) {
  const Json a_to_b = {{"find", "a"}, {"replace", "b"}, {"caseSensitive", false}};
  // The totals start from the 5 hits of the table. Replacing x by a puts an "a" in all 4 * 3 = 12
  // cells; the paste that appends overwrites the hit in (3,0) and adds two rows with one hit each,
  // 5 - 1 + 2 = 6; a header edit changes nothing, as headers are not searched.
  const ChangeCase cases[] = {
      {"an edit that adds a hit", {{"update_cell", {{"row", 1}, {"col", 0}, {"value", "cat"}}}}, 6, Follows::InPlace},
      {"an edit that removes one", {{"update_cell", {{"row", 0}, {"col", 0}, {"value", "x"}}}}, 4, Follows::InPlace},
      {"an edit that keeps one", {{"update_cell", {{"row", 0}, {"col", 0}, {"value", "aa"}}}}, 5, Follows::InPlace},
      {"a header edit", {{"update_header", {{"col", 0}, {"value", "a"}}}}, 5, Follows::InPlace},
      {"replace one",
       {{"replace_one", {{"row", 0}, {"col", 2}, {"find", "a"}, {"replace", "b"}, {"caseSensitive", false}}}},
       4,
       Follows::InPlace},
      {"replace all", {{"replace_all", a_to_b}}, 0, Follows::InPlace},
      {"replace all of x by a", {{"replace_all", {{"find", "x"}, {"replace", "a"}, {"caseSensitive", false}}}}, 12,
       Follows::InPlace},
      {"undo of replace all", {{"replace_all", a_to_b}, {"undo", {}}}, 5, Follows::InPlace},
      {"redo of replace all", {{"replace_all", a_to_b}, {"undo", {}}, {"redo", {}}}, 0, Follows::InPlace},
      {"undo of an edit",
       {{"update_cell", {{"row", 0}, {"col", 0}, {"value", "x"}}}, {"undo", {}}},
       5,
       Follows::InPlace},
      {"paste within the rows",
       {{"paste_range",
         {{"selStartRow", 1}, {"selEndRow", 1}, {"selStartCol", 0}, {"selEndCol", 0}, {"text", "a\ta"}}}},
       7,
       Follows::InPlace},
      {"cut", {{"cut_range", {{"startRow", 3}, {"endRow", 3}, {"startCol", 0}, {"endCol", 1}}}}, 3, Follows::InPlace},
      {"paste that appends rows",
       {{"paste_range",
         {{"selStartRow", 3}, {"selEndRow", 3}, {"selStartCol", 0}, {"selEndCol", 0}, {"text", "x\na\na"}}}},
       6,
       Follows::FoundAgain},
      {"sort", {{"sort_column", {{"col", 0}, {"ascending", false}}}}, 5, Follows::FoundAgain},
      {"delete a row", {{"delete_row", {{"row", 0}}}}, 3, Follows::FoundAgain},
      {"duplicate a row", {{"duplicate_row", {{"row", 3}}}}, 7, Follows::FoundAgain},
      {"add a column", {{"add_column", {}}}, 5, Follows::FoundAgain},
      {"delete a column", {{"delete_column", {{"col", 0}}}}, 3, Follows::FoundAgain},
      {"move a column", {{"reorder_column", {{"from", 0}, {"to", 2}}}}, 5, Follows::FoundAgain},
      {"an edit after a sort",
       {{"sort_column", {{"col", 0}, {"ascending", true}}}, {"update_cell", {{"row", 0}, {"col", 1}, {"value", "a"}}}},
       6,
       Follows::FoundAgain},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness session;
    session.open(kTable);
    ASSERT_EQ(find_all(session, "a"), 5);
    for (const auto& [name, args] : c.calls) session.ok(name, args);
    if (c.follows == Follows::InPlace) {
      // Nothing is searched again: a step that may not search answers all the same.
      CancelledWork cancelled;
      // This has to come before the ordinary calls below: those are free to search, and would hide
      // that the hits had not been carried over.
      const Reply reply = session.call("search_step", R"({"index":null,"forward":true})", cancelled.work);
      EXPECT_TRUE(reply.ok) << reply.text;
    }
    // Taken before find_all runs again, since that replaces the kept hits; afterwards the same
    // three questions must get the same answers from the new search.
    const Json kept = all_marks(session);
    const Json first = step(session, std::nullopt, true);
    const Json last = step(session, std::nullopt, false);
    EXPECT_EQ(kept["total"], c.total);
    EXPECT_EQ(find_all(session, "a"), c.total);
    EXPECT_EQ(all_marks(session), kept) << "the kept hits differ from a new search's";
    EXPECT_EQ(step(session, std::nullopt, true), first);
    EXPECT_EQ(step(session, std::nullopt, false), last);
  }
}

TEST(SearchHits, EmptyQueriesAndNewDocumentsHaveNone) {
  CommandHarness session;
  session.open(kTable);
  EXPECT_EQ(find_all(session, ""), 0);
  // With a document open but no hits, a step answers null and not an error.
  EXPECT_EQ(step(session, std::nullopt, true), Json(nullptr));
  find_all(session, "a");
  // The hits of "a" belonged to the former document and must not be stepped through in the new
  // one.
  session.ok("new_file");
  EXPECT_EQ(step(session, std::nullopt, true), Json(nullptr));
}

TEST(SearchHits, ACancelledSearchLeavesNoHits) {
  CommandHarness harness;
  harness.open(kTable);
  // Five hits are kept first, so that the null and the zero further down show they were dropped,
  // not that there were none.
  EXPECT_EQ(harness.ok("search_count", R"({"query":"a","caseSensitive":false})"), 5);
  harness.cancel_calls();
  // A cancelled search for another text must not leave the hits of "a" behind, or later steps
  // would answer for the wrong query.
  EXPECT_EQ(harness.error("search_count", R"({"query":"x","caseSensitive":false})"), "cancelled");
  EXPECT_EQ(harness.ok("search_step", R"({"index":null,"forward":true})"), Json(nullptr));
  EXPECT_EQ(harness.ok("search_marks", R"({"start":0,"count":10})")["total"], 0);
}

TEST(SearchHits, NeedADocument) {
  CommandHarness session;
  // Having no document is an error, unlike a document without hits, which answers null or a zero
  // total.
  EXPECT_EQ(session.error("search_count", {{"query", "x"}, {"caseSensitive", false}}), "No file loaded");
  EXPECT_EQ(session.error("search_step", {{"index", nullptr}, {"forward", true}}), "No file loaded");
  EXPECT_EQ(session.error("search_marks", {{"start", 0}, {"count", 1}}), "No file loaded");
}

}  // namespace
}  // namespace veldra
