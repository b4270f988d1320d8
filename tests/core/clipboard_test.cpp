// Copy, cut and paste of ranges: the clipboard text in both directions and the table changes.
#include "core/clipboard.hpp"

#include <gtest/gtest.h>

#include "cancelled_work.hpp"
#include "command_harness.hpp"
#include "core/parallel.hpp"

namespace veldra {
namespace {

// Reads clipboard text the way a paste does and copies it into a plain grid. Each row is asked for
// width() cells, also those its line never had, so the padding of short rows becomes visible to
// the comparison.
Cells parsed(std::string_view text) {
  const Result<ClipboardRows> rows = ClipboardRows::read(text, unwatched_work());
  EXPECT_TRUE(rows.ok());
  Cells out(rows->row_count());
  for (size_t r = 0; r < rows->row_count(); ++r) {
    for (size_t i = 0; i < rows->width(); ++i) out[r].emplace_back(rows->cell(r, i));
  }
  return out;
}

// Both ends of a range are inclusive and may be given in either order; 0, 0, 0, 0 is the single
// first cell.
std::string range_args(uint64_t r0, uint64_t r1, uint64_t c0, uint64_t c1) {
  return Json({{"startRow", r0}, {"endRow", r1}, {"startCol", c0}, {"endCol", c1}}).dump();
}

std::string paste_args(uint64_t r0, uint64_t r1, uint64_t c0, uint64_t c1, std::string_view text) {
  return Json({{"selStartRow", r0}, {"selEndRow", r1}, {"selStartCol", c0}, {"selEndCol", c1}, {"text", text}})
      .dump();
}

// The filter goes straight into the document instead of through a command, so the view has to be
// refreshed here; otherwise the commands that follow would still count rows in the unfiltered
// view.
void set_filter(CommandHarness& h, uint64_t column, FilterOp op, std::string value = "") {
  h.with([&](CsvDocument& document) {
    document.filters.push_back({column, op, std::move(value)});
    document.refresh_view();
  });
}

constexpr uint64_t kMax = UINT64_MAX;

TEST(ClipboardRows, ReadsPastedText) {
  struct Case {
    const char* name;
    std::string_view text;
    Cells cells;  // padded with empty cells to the widest row
  };
  // A quote only opens a quoted cell when it comes first, so a"b keeps its quote. After the
  // closing quote the rest is taken literally: "ab"cd" reads as abcd followed by a quote. Blank
  // lines vanish, but a line of two quotes is a row with one empty cell.
  const Case cases[] = {
      {"empty text", "", {}},
      {"only line ends", "\r\n\n\r", {}},
      {"tabs and CR LF", "a\tb\r\nc\td", {{"a", "b"}, {"c", "d"}}},
      {"LF and a final line end", "a\nb\n", {{"a"}, {"b"}}},
      {"CR only", "a\rb\r", {{"a"}, {"b"}}},
      {"empty lines add no row", "\n\na\n\n\nb", {{"a"}, {"b"}}},
      {"byte-order mark at the start", "\xEF\xBB\xBF" "a\tb", {{"a", "b"}}},
      {"byte-order mark later is text", "a\n\xEF\xBB\xBF" "b", {{"a"}, {"\xEF\xBB\xBF" "b"}}},
      {"quoted TAB and line ends", "\"a\tb\r\nc\nd\"\te", {{"a\tb\r\nc\nd", "e"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\"", {{"say \"hi\""}}},
      {"unterminated quote runs to the end", "\"abc\tdef\nghi", {{"abc\tdef\nghi"}}},
      {"text after the closing quote", "\"ab\"cd\"\te", {{"abcd\"", "e"}}},
      {"quote inside an unquoted cell", "a\"b\tc\"", {{"a\"b", "c\""}}},
      {"rows of different widths", "a\tb\tc\nd", {{"a", "b", "c"}, {"d", "", ""}}},
      {"two quotes are one empty cell", "\"\"", {{""}}},
      {"a lone TAB is two empty cells", "\t", {{"", ""}}},
      {"trailing TAB", "a\t", {{"a", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed(c.text), c.cells);
  }
}

TEST(CopyRange, WritesTheRangeText) {
  struct Case {
    const char* name;
    std::string args;
    std::string text;
  };
  // A single cell is copied raw, even with a TAB and a line end inside, while a larger range
  // quotes such cells. An empty cell alone on its line is written as two quotes, because a blank
  // line would be dropped on reading. Column 9 falls back to the last column, but rows beyond the
  // table give no text.
  const Case cases[] = {
      {"one cell as it is", range_args(0, 0, 0, 0), "tab\there\nline"},
      {"one row of two cells", range_args(1, 1, 1, 0), "plain\t"},
      {"empty line in one column", range_args(1, 2, 1, 1), "\"\"\r\nz"},
      {"only cells with TAB, quote or line end quoted", range_args(0, 0, 0, 2),
       "\"tab\there\nline\"\t\"say \"\"hi\"\"\"\t spaced "},
      {"start column beyond the last", range_args(0, 0, 9, 9), " spaced "},
      {"rows in either order", range_args(2, 1, 0, 0), "plain\r\nlast"},
      {"range reaching the largest row number", range_args(1, kMax, 0, 0), "plain\r\nlast"},
      {"range wholly beyond the last row", range_args(3, 9, 0, 2), ""},
      {"range of the largest numbers", range_args(kMax, kMax, kMax, kMax), ""},
  };
  CommandHarness h;
  h.open("a,b,c\n\"tab\there\nline\",\"say \"\"hi\"\"\",\" spaced \"\nplain,,\nlast,z,\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.ok("copy_range", c.args), c.text);
  }
  // One harness serves all cases, so this also shows that none of the copies recorded a step to
  // undo.
  EXPECT_EQ(h.undo_depth(), 0u);
}

TEST(CopyRange, CountsRowsInTheView) {
  CommandHarness h;
  h.open("a,b\nx,1\ny,2\nx,3\n");
  // The view now holds table rows 0 and 2, so its row 1 is the record x,3 and the hidden y,2 must
  // not appear.
  set_filter(h, 0, FilterOp::Equals, "x");
  EXPECT_EQ(h.ok("copy_range", range_args(0, 1, 0, 1)), "x\t1\r\nx\t3");
}

TEST(CopyRange, PastesBackIntoTheSameCells) {
  CommandHarness h;
  h.open("a,b,c\n\"q\"\"uote\",\"t\tab\",\"\r\n\"\n,x, lead\nend,\"\",\"\"\"\"\n");
  const Cells before = h.rows();
  const Json copied = h.ok("copy_range", range_args(0, 2, 0, 2));
  EXPECT_EQ(parsed(copied.get<std::string>()), before);
  // The cells are emptied first, since pasting equal values over the originals would pass even if
  // the paste wrote nothing.
  h.ok("cut_range", range_args(0, 2, 0, 2));
  EXPECT_NE(h.rows(), before);
  const Json pasted = h.ok("paste_range", paste_args(0, 0, 0, 0, copied.get<std::string>()));
  EXPECT_EQ(h.rows(), before);
  EXPECT_EQ(pasted["total_rows"], 3);
}

TEST(CutRange, EmptiesTheCellsAndAnswersTheirText) {
  CommandHarness h;
  h.open("a,b,c\n1,,3\n4,5,6\n");
  // The rows are given backwards, yet the text runs from the top. The empty cell in the first row
  // keeps its place, hence the TAB after the 1.
  const Json result = h.ok("cut_range", range_args(1, 0, 0, 1));
  EXPECT_EQ(result, Json::parse(R"({"cut":true,"tsv":"1\t\r\n4\t5","total_rows":2,)"
                                R"("initial_rows":[["","","3"],["","","6"]],"can_undo":true,"can_redo":false})"));
  EXPECT_EQ(result.begin().key(), "cut");
  EXPECT_EQ(std::prev(result.end()).key(), "can_redo");
  h.ok("undo");
  EXPECT_EQ(h.rows(), (Cells{{"1", "", "3"}, {"4", "5", "6"}}));
}

TEST(CutRange, OfEmptyOrMissingCellsChangesNothing) {
  struct Case {
    const char* name;
    std::string args;
    std::string text;
  };
  const Case cases[] = {
      {"empty cells", range_args(0, 1, 1, 1), "\"\"\r\n\"\""},
      {"beyond the last row", range_args(2, kMax, 0, 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness h;
    h.open("a,b\n1,\n2,\n");
    // An edit that is undone leaves one step to redo, which a newly recorded change would discard.
    // can_redo still being true afterwards shows that the cut recorded nothing.
    h.ok("update_cell", R"({"row":0,"col":0,"value":"x"})");
    h.ok("undo");
    const Json result = h.ok("cut_range", c.args);
    EXPECT_EQ(result["cut"], false);
    EXPECT_EQ(result["tsv"], c.text);
    EXPECT_EQ(result["can_redo"], true);
    EXPECT_EQ(h.undo_depth(), 0u);
  }
}

TEST(CutRange, RefreshesTheFilteredView) {
  CommandHarness h;
  h.open("a\nx\ny\nx\n");
  // All three rows pass this filter at first. Cutting view row 1 empties table row 1, which then
  // no longer passes, so the view must shrink to rows 0 and 2.
  set_filter(h, 0, FilterOp::NotEmpty);
  h.ok("cut_range", range_args(1, 1, 0, 0));
  h.with([](CsvDocument& document) { EXPECT_EQ(document.view, (std::vector<uint32_t>{0, 2})); });
}

// One paste together with the whole table it must leave behind, hidden rows included, and the main
// fields of its answer. The corners are inclusive and count rows in the view, not in the table.
struct PasteCase {
  const char* name;
  std::string args;
  Cells rows;
  Json result;  // pasted, count, then start_row, start_col, end_row, end_col
};

// Pastes into the table the caller has opened and perhaps filtered, then checks the order of the
// answer's fields, the cells and the reported block. It changes the harness, so each case needs a
// fresh one.
void expect_paste(CommandHarness& h, const PasteCase& c) {
  const Json result = h.ok("paste_range", c.args);
  std::vector<std::string> names;
  for (const auto& item : result.items()) names.push_back(item.key());
  // While filtered, the view's first rows follow the fields every paste answers.
  if (!names.empty() && names.back() == "filter_state") names.pop_back();
  EXPECT_EQ(names, (std::vector<std::string>{"pasted", "count", "total_rows", "initial_rows", "can_undo", "can_redo",
                                             "start_row", "start_col", "end_row", "end_col"}));
  EXPECT_EQ(h.rows(), c.rows);
  // Under a filter this still counts the whole table: three rows where only two are visible.
  EXPECT_EQ(result["total_rows"], c.rows.size());
  EXPECT_EQ(Json({result["pasted"], result["count"], result["start_row"], result["start_col"], result["end_row"],
                  result["end_col"]}),
            c.result);
}

TEST(PasteRange, WritesTheBlockOrFillsTheSelection) {
  // A one-cell text over rows 2 to 0 and columns 1 to 2 fills 3 by 2 cells, so the count is 6 with
  // corners 0,1 and 2,2. A larger block starts at the selection's top left corner and ignores its
  // size. Rows are appended only when they would receive some text, and columns never. For an
  // empty text the start comes back as it was sent, without clamping.
  const PasteCase cases[] = {
      {"one value fills 3 rows by 2 columns", paste_args(2, 0, 1, 2, "v"),
       {{"1", "v", "v"}, {"4", "v", "v"}, {"7", "v", "v"}}, Json({true, 6, 0, 1, 2, 2})},
      {"fill clamps the selection to the table", paste_args(1, kMax, 2, kMax, "v"),
       {{"1", "2", "3"}, {"4", "5", "v"}, {"7", "8", "v"}}, Json({true, 2, 1, 2, 2, 2})},
      {"one value into one cell", paste_args(1, 1, 1, 1, "v"),
       {{"1", "2", "3"}, {"4", "v", "6"}, {"7", "8", "9"}}, Json({true, 1, 1, 1, 1, 1})},
      {"block keeps its size whatever the selection", paste_args(0, 2, 0, 2, "a\tb\r\nc\td"),
       {{"a", "b", "3"}, {"c", "d", "6"}, {"7", "8", "9"}}, Json({true, 4, 0, 0, 1, 1})},
      {"shorter second row empties its remaining columns", paste_args(0, 0, 1, 1, "a\tb\nc"),
       {{"1", "a", "b"}, {"4", "c", ""}, {"7", "8", "9"}}, Json({true, 4, 0, 1, 1, 2})},
      {"columns beyond the last are dropped", paste_args(0, 0, 2, 2, "a\tb\tc"),
       {{"1", "2", "a"}, {"4", "5", "6"}, {"7", "8", "9"}}, Json({true, 1, 0, 2, 0, 2})},
      {"block at the last row appends a row", paste_args(2, 2, 0, 0, "a\r\nb\r\n"),
       {{"1", "2", "3"}, {"4", "5", "6"}, {"a", "8", "9"}, {"b", "", ""}}, Json({true, 2, 2, 0, 3, 0})},
      {"selection beyond the table starts at the last row", paste_args(kMax, kMax, kMax, kMax, "a"),
       {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "a"}}, Json({true, 1, 2, 2, 2, 2})},
      {"same values change nothing", paste_args(1, 1, 0, 0, "4\t5\n7\t8"),
       {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}, Json({false, 0, 1, 0, 1, 0})},
      {"empty cells below the last row append nothing", paste_args(2, 2, 2, 2, "9\n\"\"\n\"\""),
       {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}, Json({false, 0, 2, 2, 2, 2})},
      {"empty text", paste_args(kMax, 0, 7, 0, ""),
       {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}, Json({false, 0, kMax, 7, kMax, 7})},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness h;
    h.open("a,b,c\n1,2,3\n4,5,6\n7,8,9\n");
    // Leaves one step to redo before the paste. A paste that changes cells must replace it with
    // one step to undo, and one that changes nothing must leave it alone.
    h.ok("update_cell", R"({"row":0,"col":0,"value":"x"})");
    h.ok("undo");
    expect_paste(h, c);
    const bool pasted = c.result[0].get<bool>();
    EXPECT_EQ(h.undo_depth(), pasted ? 1u : 0u);
    EXPECT_EQ(h.redo_depth(), pasted ? 0u : 1u);
    if (pasted) {
      const Json undone = h.ok("undo");
      // One undo has to bring back the original nine cells, also where the paste appended a row.
      EXPECT_EQ(undone["initial_rows"], Json({{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}));
      h.ok("redo");
      EXPECT_EQ(h.rows(), c.rows);
    }
  }
}

TEST(PasteRange, WritesOnlyIntoVisibleRowsWhileFiltered) {
  // The view shows table rows 0 and 2. In the first case view row 1 is table row 2, which takes
  // the a; the b has no visible row left and is dropped, since a filtered paste does not append.
  // The fill writes to both visible rows and leaves y,2 alone.
  const PasteCase cases[] = {
      {"block at the last visible row appends nothing", paste_args(1, 1, 0, 0, "a\nb"),
       {{"x", "1"}, {"y", "2"}, {"a", "3"}}, Json({true, 1, 1, 0, 1, 0})},
      {"fill skips hidden rows", paste_args(0, 1, 1, 1, "v"),
       {{"x", "v"}, {"y", "2"}, {"x", "v"}}, Json({true, 2, 0, 1, 1, 1})},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness h;
    h.open("a,b\nx,1\ny,2\nx,3\n");
    set_filter(h, 0, FilterOp::Equals, "x");
    expect_paste(h, c);
  }
}

TEST(PasteRange, IntoAViewWithoutRowsPastesNothing) {
  CommandHarness h;
  h.open("a\nx\n");
  set_filter(h, 0, FilterOp::Equals, "nothing");
  // With no visible row there is nothing to clamp the selection to, so the answer must be an
  // unchanged table and not a cell of a hidden row.
  expect_paste(h, {"", paste_args(0, 0, 0, 0, "v"), {{"x"}}, Json({false, 0, 0, 0, 0, 0})});
}

TEST(PasteRange, UndoRemovesTheCellsAndThenTheAppendedRows) {
  CommandHarness h;
  h.open("a,b\n1,2\n");
  // Three lines pasted at the only row need two new rows, at 1 and 2, and write 3 times 2 cells.
  h.ok("paste_range", paste_args(0, 0, 0, 0, "p\tq\nr\ts\nt\tu"));
  h.with([](CsvDocument& document) {
    const auto& group = std::get<Group>(document.history.undo_stack.back().change);
    // The inserts stand before the cell batch because the batch writes into the rows they create.
    // Undo must go through the group backwards: cells first, then the rows.
    ASSERT_EQ(group.entries.size(), 3u);
    EXPECT_EQ(std::get<RowInsert>(group.entries[0].change).index, 1u);
    EXPECT_EQ(std::get<RowInsert>(group.entries[1].change).index, 2u);
    EXPECT_EQ(std::get<CellBatch>(group.entries[2].change).changes.size(), 6u);
  });
  EXPECT_EQ(h.ok("undo")["initial_rows"], Json::parse(R"([["1","2"]])"));
  EXPECT_EQ(h.ok("redo")["initial_rows"], Json::parse(R"([["p","q"],["r","s"],["t","u"]])"));
}

// Fifty megabytes of clipboard text: parsing, appending and recording stay linear.
TEST(PasteRange, PastesALargeTextInOneStep) {
  std::string text;
  size_t lines = 0;
  const std::string long_cell(80, 'x');
  // A line is a little over 90 bytes, so 50 MiB comes to more than half a million rows; work that
  // grew with the square of the rows would be felt here.
  for (; text.size() < (50u << 20); ++lines) text += "cell " + std::to_string(lines) + "\t" + long_cell + "\r\n";
  CommandHarness h;
  h.open("a,b\n1,2\n");
  const Json result = h.ok("paste_range", paste_args(0, 0, 0, 0, text));
  EXPECT_EQ(result["count"], 2 * lines);
  // The first line overwrites the table's only row, so the total is `lines` and not one more.
  EXPECT_EQ(result["total_rows"], lines);
  EXPECT_EQ(result["end_row"], lines - 1);
  EXPECT_EQ(result["end_col"], 1);
  h.with([&](CsvDocument& document) { EXPECT_EQ(document.table.cell(lines - 1, 0), "cell " + std::to_string(lines - 1)); });
  EXPECT_EQ(h.ok("undo")["total_rows"], 1);
}

// A table of `rows` rows whose cells hold the characters a range text must quote, among plain ones.
std::string awkward_table(size_t rows) {
  std::string csv = "a,b,c\n";
  for (size_t r = 0; r < rows; ++r) {
    // Every third row ends in an empty cell and the others in a quoted line end, so the ways of
    // writing a cell alternate down the table.
    csv += std::to_string(r) + ",\"say \"\"hi\"\"\ttab\"," + (r % 3 == 0 ? "" : "\"two\nlines\"") + "\n";
  }
  return csv;
}

// Copies the characters out of the shared text, so the result stays usable after the clipboard
// gets new content.
std::string clipboard_text(CommandHarness& h) {
  const Result<SharedText> text = h.clipboard().read();
  EXPECT_TRUE(text.ok());
  return text.ok() ? std::string((*text)->view()) : std::string();
}

// Enough rows that a copy is written in two parts on two cores.
constexpr size_t kManyRows = 2 * kRowsPerPart + 1000;
// Enough rows that a long command looks at the cancel request on the way.
constexpr size_t kCancelRows = 10'000;

TEST(CopyRange, ALargeRangeReadsBackAsTheCopiedCells) {
  CommandHarness h;
  h.open(awkward_table(kManyRows));
  const std::string text = h.ok("copy_range", range_args(0, kMax, 0, 2)).get<std::string>();
  // Line ends stand between rows only; one after the last row would not show below, because
  // reading skips blank lines.
  EXPECT_FALSE(text.ends_with("\r\n"));
  // Compares all the cells, so a line end missing where two parts of the copy meet would join two
  // rows and fail here.
  EXPECT_EQ(parsed(text), h.rows());
}

TEST(ClipboardCommands, CopyAndPasteThroughTheClipboardMatchTheTextCommands) {
  CommandHarness h;
  h.open("a,b,c\n1,\"x\ty\",\n4,5,6\n");
  EXPECT_EQ(h.ok("copy_to_clipboard", range_args(0, 1, 0, 2)), Json(nullptr));
  EXPECT_EQ(clipboard_text(h), h.ok("copy_range", range_args(0, 1, 0, 2)).get<std::string>());
  // The clipboard holds 2 rows by 3 columns. Pasted at row 1, column 1, it has room for 2 columns
  // and needs one more row, so 2 times 2 cells are written and the table grows to three rows.
  const Json pasted = h.ok("paste_from_clipboard", Json({{"selStartRow", 1}, {"selEndRow", 1}, {"selStartCol", 1},
                                                        {"selEndCol", 1}}).dump());
  EXPECT_EQ(pasted["count"], 4);  // the block's third column lies beyond the table
  EXPECT_EQ(pasted["total_rows"], 3);
  EXPECT_EQ(h.rows(), (Cells{{"1", "x\ty", ""}, {"4", "1", "x\ty"}, {"", "4", "5"}}));
}

TEST(ClipboardCommands, CutPutsTheTextOnTheClipboardAndAnswersWithoutIt) {
  CommandHarness h;
  h.open("a,b\n1,2\n3,4\n");
  const Json result = h.ok("cut_to_clipboard", range_args(1, 0, 1, 1));
  EXPECT_EQ(clipboard_text(h), "2\r\n4");
  // The text already went to the clipboard, so a large cut need not send it to the page as well.
  EXPECT_FALSE(result.contains("tsv"));
  EXPECT_EQ(result["cut"], true);
  EXPECT_EQ(result["can_undo"], true);
  EXPECT_EQ(h.rows(), (Cells{{"1", ""}, {"3", ""}}));
}

TEST(ClipboardCommands, PasteOfAnEmptyClipboardPastesNothing) {
  CommandHarness h;
  h.open("a\n1\n");
  const Json result = h.ok("paste_from_clipboard", Json({{"selStartRow", 0}, {"selEndRow", 0}, {"selStartCol", 0},
                                                        {"selEndCol", 0}}).dump());
  EXPECT_EQ(result["pasted"], false);
  EXPECT_EQ(h.undo_depth(), 0u);
}

// Fails in both directions, so the commands meet a clipboard error on writing as well as on
// reading and have to pass its message on unchanged.
class RefusingClipboard : public ClipboardService {
 public:
  Status write(SharedText) override { return Error{"The clipboard refused the text"}; }
  Result<SharedText> read() override { return Error{"The clipboard cannot be read"}; }
};

TEST(ClipboardCommands, AClipboardFailureChangesNothing) {
  CommandHarness h;
  RefusingClipboard refusing;
  h.use_clipboard(refusing);
  h.open("a,b\n1,2\n");
  const std::string paste = Json({{"selStartRow", 0}, {"selEndRow", 0}, {"selStartCol", 0}, {"selEndCol", 0}}).dump();
  EXPECT_EQ(h.error("copy_to_clipboard", range_args(0, 0, 0, 1)), "The clipboard refused the text");
  // The text must reach the clipboard before the cells are emptied; in the other order a refused
  // write would leave the table without them.
  EXPECT_EQ(h.error("cut_to_clipboard", range_args(0, 0, 0, 1)), "The clipboard refused the text");
  EXPECT_EQ(h.error("paste_from_clipboard", paste), "The clipboard cannot be read");
  EXPECT_EQ(h.rows(), (Cells{{"1", "2"}}));
  EXPECT_EQ(h.undo_depth(), 0u);
}

TEST(ClipboardCommands, CancelledWorkChangesNothingAndRecordsNothing) {
  std::string block;
  for (size_t r = 0; r < kCancelRows; ++r) block += "p" + std::to_string(r) + "\tq\n";
  // The end row is the largest number and is clamped to the table, so the range covers all 10,000
  // rows, enough for the work to look at the cancel request.
  const std::string select_all = range_args(0, kMax, 0, 2);
  const std::string at_top = paste_args(0, 0, 0, 0, block);
  const std::string from_clipboard =
      Json({{"selStartRow", 0}, {"selEndRow", 0}, {"selStartCol", 0}, {"selEndCol", 0}}).dump();
  const std::pair<const char*, std::string> calls[] = {
      {"copy_range", select_all},       {"copy_to_clipboard", select_all}, {"cut_range", select_all},
      {"cut_to_clipboard", select_all}, {"paste_range", at_top},           {"paste_from_clipboard", from_clipboard},
  };
  for (const auto& [name, args] : calls) {
    SCOPED_TRACE(name);
    CommandHarness h;
    h.open(awkward_table(kCancelRows));
    // Gives paste_from_clipboard a long text to work on, and gives the copy and cut commands a
    // known content that they must not replace once cancelled.
    ASSERT_TRUE(h.clipboard().write(ClipboardText::copy_of(block)).ok());
    const Cells before = h.rows();
    CancelledWork cancelled;
    // The harness's call is used with a work that is already cancelled, and the expected reply is
    // an error.
    const Reply reply = h.call(name, args, cancelled.work);
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.text, "cancelled");
    EXPECT_EQ(h.rows(), before);
    EXPECT_EQ(h.undo_depth(), 0u);
    // A cancelled copy or cut must not leave part of its text behind, so the clipboard still holds
    // the block.
    EXPECT_EQ(clipboard_text(h), block);
  }
}

}  // namespace
}  // namespace veldra
