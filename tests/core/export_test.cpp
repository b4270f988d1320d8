// Export of the rows that pass the filters to a file the user picks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "command_harness.hpp"

namespace veldra {
namespace {

// Binary mode keeps line endings and the byte-order mark as written. A file that can't be opened
// reads as empty text, which none of the expected contents match.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

DialogChoice chosen(std::string path) { return DialogChoice{DialogChoice::Kind::Path, std::move(path)}; }

TEST(ExportFiltered, WritesTheHeaderAndTheViewInViewOrder) {
  CommandHarness session;
  session.open("k,v\nc,x\na,y\nb,x\n");
  // The filter leaves c,x and b,x in file order; sorting then puts b first, so the expected output
  // differs from the order in the opened file.
  session.ok("set_filter", {{"column", 1}, {"op", "equals"}, {"value", "x"}});
  session.ok("sort_column", {{"col", 0}, {"ascending", true}});
  session.dialogs.choices.push_back(chosen(session.path("out.csv")));
  EXPECT_EQ(session.ok("export_filtered"), Json({{"path", session.path("out.csv")}}));
  EXPECT_EQ(read_file(session.path("out.csv")), "k,v\nb,x\nc,x\n");
}

TEST(ExportFiltered, WritesOnlyTheHeaderWhenNoRowPasses) {
  CommandHarness session;
  session.open("k,v\n\"a,1\",x\n");
  // No cell equals this value, so the view is empty while the filter is still active.
  session.ok("set_filter", {{"column", 0}, {"op", "equals"}, {"value", "none"}});
  session.dialogs.choices.push_back(chosen(session.path("out.csv")));
  session.ok("export_filtered");
  EXPECT_EQ(read_file(session.path("out.csv")), "k,v\n");
}

TEST(ExportFiltered, AppendsCsvUnlessThePathEndsInItInAnyCase) {
  struct Case {
    const char* chosen;
    const char* written;
  };
  // The ending is compared without regard to case and keeps its spelling. A different extension is
  // extended, not replaced.
  const Case cases[] = {{"report", "report.csv"}, {"report.CSV", "report.CSV"}, {"out.txt", "out.txt.csv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    CommandHarness session;
    session.open("a\nx\n");
    // The row passes this filter; it is set because an export without an active filter is refused.
    session.ok("set_filter", {{"column", 0}, {"op", "not_empty"}, {"value", ""}});
    session.dialogs.choices.push_back(chosen(session.path(c.chosen)));
    EXPECT_EQ(session.ok("export_filtered")["path"], session.path(c.written));
    EXPECT_EQ(read_file(session.path(c.written)), "a\nx\n");
  }
}

TEST(ExportFiltered, SuggestsTheFileStemWithFilteredAppended) {
  struct Case {
    const char* file;
    const char* suggested;
  };
  // Just the last extension is removed, and a name that starts with its sole dot counts as having
  // none.
  const Case cases[] = {
      {"sales.tsv", "sales_filtered.csv"},
      {"archive.tar.gz", "archive.tar_filtered.csv"},
      {".data", ".data_filtered.csv"},
      {"plain", "plain_filtered.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CommandHarness session;
    session.open("a\nx\n", c.file);
    session.ok("set_filter", {{"column", 0}, {"op", "not_empty"}, {"value", ""}});
    // No choice is queued, so the dialog ends as cancelled, but the suggested name has been logged
    // by then.
    EXPECT_EQ(session.error("export_filtered"), "cancelled");
    EXPECT_EQ(session.dialogs.shown, std::vector<std::string>{"save:CSV files[csv;]:" + std::string(c.suggested)});
  }
  // A new document has no file name to build on and gets a fixed suggestion.
  CommandHarness fresh;
  fresh.ok("new_file");
  fresh.ok("set_filter", {{"column", 0}, {"op", "empty"}, {"value", ""}});
  EXPECT_EQ(fresh.error("export_filtered"), "cancelled");
  EXPECT_EQ(fresh.dialogs.shown, std::vector<std::string>{"save:CSV files[csv;]:export.csv"});
}

TEST(ExportFiltered, RefusesWithoutDocumentOrFilterBeforeAnyDialog) {
  CommandHarness session;
  // A missing document is reported ahead of a missing filter, and the empty dialog log shows that
  // both checks come first.
  EXPECT_EQ(session.error("export_filtered"), "No file loaded");
  session.open("a\nx\n");
  EXPECT_EQ(session.error("export_filtered"), "No active filter");
  EXPECT_TRUE(session.dialogs.shown.empty());
}

TEST(ExportFiltered, AnswersPathErrorsOfTheChoice) {
  CommandHarness session;
  session.open("a\nx\n");
  session.ok("set_filter", {{"column", 0}, {"op", "not_empty"}, {"value", ""}});
  session.dialogs.choices.push_back(DialogChoice{DialogChoice::Kind::Url, "https://example.com/x.csv"});
  EXPECT_EQ(session.error("export_filtered"), "Cannot convert URL to path");
  session.dialogs.choices.push_back(chosen(session.path("missing-folder/out.csv")));
  // The rest of the message comes from the failed write, so only the prefix is compared.
  EXPECT_TRUE(session.error("export_filtered").starts_with("IO error: "));
}

TEST(ExportFiltered, WritesTheRowsAsTheyWereWhenTheDialogOpened) {
  CommandHarness session;
  session.open("a\nx\n");
  session.ok("set_filter", {{"column", 0}, {"op", "not_empty"}, {"value", ""}});
  // Runs while the dialog is up. The edit succeeds, yet the file must hold x, so the rows have to
  // be captured before the dialog opens.
  session.dialogs.while_open = [&] { session.ok("update_cell", {{"row", 0}, {"col", 0}, {"value", "later"}}); };
  session.dialogs.choices.push_back(chosen(session.path("out.csv")));
  session.ok("export_filtered");
  EXPECT_EQ(read_file(session.path("out.csv")), "a\nx\n");
}

TEST(ExportFiltered, KeepsTheByteOrderMarkAndLineEndingsAndLeavesTheDocumentAlone) {
  CommandHarness session;
  session.open("\xEF\xBB\xBF" "a\r\nx\r\ny\r\n", "bom.csv");
  session.ok("set_filter", {{"column", 0}, {"op", "equals"}, {"value", "y"}});
  session.dialogs.choices.push_back(chosen(session.path("out.csv")));
  session.ok("export_filtered");
  EXPECT_EQ(read_file(session.path("out.csv")), "\xEF\xBB\xBF" "a\r\ny\r\n");
  // Saving after the export must bring back all rows, including x, which the filter hides, with
  // the mark and CRLF endings: the export has neither narrowed the document nor changed its
  // format.
  EXPECT_EQ(session.ok("save_csv", {{"path", session.path("bom.csv")}})["path"], session.path("bom.csv"));
  EXPECT_EQ(read_file(session.path("bom.csv")), "\xEF\xBB\xBF" "a\r\nx\r\ny\r\n");
}

}  // namespace
}  // namespace veldra
