// Reading and writing the CSV dialect: the table a text reads as, and the text a table writes as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <random>

#include "core/csv.hpp"
#include "core/file_io.hpp"

namespace veldra {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// What reading a text gave, reduced to plain values a test can compare. A fresh one has no headers
// and no rows, which differs from what even an empty text reads as.
struct Loaded {
  std::vector<std::string> headers;
  Rows rows;
  bool has_bom = false;
  bool lf = true;
};

// Reads bytes as a file's content would be read, decoding included, and copies each row out of the
// table. A failed read is reported here and gives an empty Loaded, so the caller's comparisons
// still run instead of touching a missing table.
Loaded load(std::string_view bytes) {
  Result<LoadedTable> loaded = read_table_bytes(bytes);
  // error() is asked for on failure alone, since a successful result has none to give.
  EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
  Loaded out;
  if (!loaded) return out;
  const Table& table = loaded->table;
  out.headers = table.headers();
  for (size_t r = 0; r < table.row_count(); ++r) out.rows.push_back(table.copy_row(r));
  // True for the UTF-8 mark alone: a UTF-16 text that starts with its own mark leaves this false.
  out.has_bom = loaded->format.bom == ByteOrderMark::Utf8;
  out.lf = loaded->format.line_ending == LineEnding::Lf;
  return out;
}

struct ReadCase {
  const char* name;
  // A std::string with its own length rather than a C string, so that the NUL case can hold all 6
  // of its bytes.
  std::string text;
  std::vector<std::string> headers;
  Rows rows;
  // False as soon as one CR LF occurs, even inside a quoted cell; texts with bare CR, or with no
  // line break at all, count as LF.
  bool lf;
};

// Pins the shape of the table as well as its cells: there is at least one column and one row, so
// an empty text gives one empty header over one empty cell. The widest record sets the width and
// the headers are padded like the rows: with headers a,b,c and a row 1,2,3,4,5, two empty headers
// are added and the row 1,2 gains three empty cells.
TEST(CsvReading, ReadsRecordsIntoHeadersAndPaddedRows) {
  const ReadCase cases[] = {
      {"empty text", "", {""}, {{""}}, true},
      {"header only", "a,b,c", {"a", "b", "c"}, {{"", "", ""}}, true},
      {"ragged rows pad to widest", "a,b,c\n1,2\n1,2,3,4,5\n1,2,3\n",
       {"a", "b", "c", "", ""}, {{"1", "2", "", "", ""}, {"1", "2", "3", "4", "5"}, {"1", "2", "3", "", ""}}, true},
      {"quoted comma, line break and doubled quote", "h\n\"a,b\r\nc\"\"d\"\n", {"h"}, {{"a,b\r\nc\"d"}}, false},
      {"CR only terminators", "a,b\r1,2\r3,4", {"a", "b"}, {{"1", "2"}, {"3", "4"}}, true},
      {"CR LF terminators", "a,b\r\n1,2\r\n", {"a", "b"}, {{"1", "2"}}, false},
      {"one CR LF makes the file CR LF", "a\n1\r\n2\n", {"a"}, {{"1"}, {"2"}}, false},
      {"empty lines are skipped", "\n\na\r\n\r\n\n1\n\r\r2\n\n", {"a"}, {{"1"}, {"2"}}, false},
      {"two quotes read as one empty field", "a,b\n\"\"\n", {"a", "b"}, {{"", ""}}, true},
      {"trailing comma adds an empty cell", "a,\n1,\n", {"a", ""}, {{"1", ""}}, true},
      {"quote inside an unquoted field is literal", "a\nx\"y\"z\n", {"a"}, {{"x\"y\"z"}}, true},
      {"text after a closing quote is kept", "a,b\n\"x\"yz,1\n", {"a", "b"}, {{"xyz", "1"}}, true},
      {"unterminated quote runs to the end", "a,b\n\"x,y\nz", {"a", "b"}, {{"x,y\nz", ""}}, true},
      {"spaces are data", "a, b \n 1 ,\" 2\"\n", {"a", " b "}, {{" 1 ", " 2"}}, true},
      {"NUL bytes are data", std::string("a\nx\0y\n", 6), {"a"}, {{std::string("x\0y", 3)}}, true},
      {"tabs are not separators", "a\tb\n1\t2\n", {"a\tb"}, {{"1\t2"}}, true},
      {"quoted fields after quoted fields", "a,b,c\n\"1\",\"2\"\"\",3\n4,\"\",\"6\"\n",
       {"a", "b", "c"}, {{"1", "2\"", "3"}, {"4", "", "6"}}, true},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded got = load(c.text);
    EXPECT_EQ(got.headers, c.headers);
    EXPECT_EQ(got.rows, c.rows);
    EXPECT_EQ(got.lf, c.lf);
  }
}

// Covers three ways in: UTF-8 with a mark, which must not end up in the first header; bytes that
// are not valid UTF-8, where a lone E9 is taken as é and becomes C3 A9; and UTF-16LE recognised by
// its mark.
TEST(CsvReading, DecodesBeforeParsing) {
  const Loaded bom = load("\xEF\xBB\xBFname\ncaf\xC3\xA9\n");
  EXPECT_TRUE(bom.has_bom);
  EXPECT_EQ(bom.headers, std::vector<std::string>{"name"});
  EXPECT_EQ(bom.rows, (Rows{{"caf\xC3\xA9"}}));

  const Loaded latin = load("name\ncaf\xE9\n");
  EXPECT_FALSE(latin.has_bom);
  EXPECT_EQ(latin.rows, (Rows{{"caf\xC3\xA9"}}));

  // The literal is split where the next character would be swallowed by the escape before it: \xFE
  // would take the a as a hex digit, and \0 the 1 or 2 as an octal one. The length 16 (2 for the
  // mark, 14 for seven characters) is needed because the text is full of NULs.
  const std::string utf16{"\xFF\xFE" "a\0,\0b\0\n\0" "1\0,\0" "2\0", 16};
  const Loaded wide = load(utf16);
  EXPECT_EQ(wide.headers, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(wide.rows, (Rows{{"1", "2"}}));

  // One more byte makes 17, which leaves half a UTF-16 unit at the end. With the mark present this
  // has to be an error, not a fall back to another encoding.
  Result<LoadedTable> broken = read_table_bytes(utf16 + "x");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "Encoding error: Could not decode as UTF-16LE");
}

TEST(CsvReading, AcceptsAnyBytes) {
  std::string bytes;
  // 7919 is odd, so each run of 256 steps visits every byte value once; 4096 steps give all of
  // them 16 times in a scrambled but repeatable order.
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 7919) % 256));
  Result<LoadedTable> loaded = read_table_bytes(bytes);
  ASSERT_TRUE(loaded.ok());
  EXPECT_GE(loaded->table.column_count(), 1u);
  EXPECT_GE(loaded->table.row_count(), 1u);
}

// The opening quote is never closed, so the 800,000 bytes after it, commas and line breaks
// included, are the one header, and the table gets its single empty row.
TEST(CsvReading, UnterminatedQuoteInALargeTextIsOneField) {
  std::string text = "\"";
  for (int i = 0; i < 200000; ++i) text += "a,b\n";
  const Loaded got = load(text);
  ASSERT_EQ(got.headers.size(), 1u);
  EXPECT_EQ(got.headers[0].size(), text.size() - 1);
  EXPECT_EQ(got.rows, (Rows{{""}}));
}

// Sets every cell by hand, so the text comes from the cell-by-cell writer and can serve as the
// reference for rows copied from a file. Rows are expected to be no wider than the headers.
std::string written(const std::vector<std::string>& headers, const Rows& rows, LineEnding ending) {
  Table table(headers, rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) table.set_cell(r, c, rows[r][c]);
  }
  return table_text(table, RowSelection::all(), ending).value();
}

// Trailing empty cells go, but a row must not become a blank line, because reading skips those. So
// an all-empty row keeps one comma, and in a one-column table, where a comma would add a column,
// it is written as two quotes.
TEST(CsvWriting, QuotesMinimallyAndTrimsTrailingEmptyCells) {
  struct WriteCase {
    const char* name;
    std::vector<std::string> headers;
    Rows rows;
    LineEnding ending;
    std::string text;
  };
  constexpr LineEnding Lf = LineEnding::Lf;
  const WriteCase cases[] = {
      {"plain", {"a", "b"}, {{"1", "2"}}, Lf, "a,b\n1,2\n"},
      {"CR LF", {"a", "b"}, {{"1", "2"}}, LineEnding::CrLf, "a,b\r\n1,2\r\n"},
      {"special characters are quoted", {"h", "i"}, {{"a,b", "say \"hi\""}, {"x\ny", "x\rz"}}, Lf,
       "h,i\n\"a,b\",\"say \"\"hi\"\"\"\n\"x\ny\",\"x\rz\"\n"},
      {"spaces are not quoted", {" h "}, {{" 1 "}}, Lf, " h \n 1 \n"},
      {"trailing empty cells dropped", {"a", "b", "c", "d"}, {{"1", "", "", ""}, {"", "2", "", ""}}, Lf,
       "a,b,c,d\n1\n,2\n"},
      {"all-empty row keeps one comma", {"a", "b", "c", "d"}, {{"", "", "", ""}}, Lf, "a,b,c,d\n,\n"},
      {"single empty cell writes two quotes", {"a"}, {{""}}, Lf, "a\n\"\"\n"},
      {"empty trailing headers dropped", {"a", "", ""}, {{"1", "", ""}}, Lf, "a\n1\n"},
      {"new document", {"Column A", "Column B", "Column C"}, {{"", "", ""}, {"", "", ""}}, Lf,
       "Column A,Column B,Column C\n,\n,\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.headers, c.rows, c.ending), c.text);
  }
}

// Rows still as the file had them are copied whole when saved; the result must be what writing
// them cell by cell gives.
TEST(CsvWriting, RowsReadFromAFileWriteInTheWritingForm) {
  // Each pair is the file and what saving it unchanged gives. Several rows cannot be copied as
  // they stand: 1,, loses its commas, ,, shrinks to one comma, a stray quote gets its cell quoted,
  // and a last line without a line break gains one.
  const std::pair<std::string, std::string> cases[] = {
      {"a,b,c\n1,2,3\n", "a,b,c\n1,2,3\n"},
      {"a,b,c\n1,,\n,,\n", "a,b,c\n1\n,\n"},
      {"a,b,c\n1\n1,2,3,4\n", "a,b,c\n1\n1,2,3,4\n"},
      {"a\n\"\"\n", "a\n\"\"\n"},
      {"a,b\nx\"y,2\n", "a,b\n\"x\"\"y\",2\n"},
      {"a,b\n\"q,1\",2\n3,4", "a,b\n\"q,1\",2\n3,4\n"},
      {"a,b\r\n1,2\r\n", "a,b\r\n1,2\r\n"},
  };
  for (const auto& [file, saved] : cases) {
    SCOPED_TRACE(file);
    Result<LoadedTable> loaded = read_table_bytes(file);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(table_text(loaded->table, RowSelection::all(), loaded->format.line_ending).value(), saved);
  }
  // Once the columns or the row change, the row is written cell by cell.
  Result<LoadedTable> loaded = read_table_bytes("a,b,c\n1,2,3\n4,5,6\n");
  ASSERT_TRUE(loaded.ok());
  // Moving the first column to the end turns a,b,c into b,c,a and the second row into 5,6,4. The
  // edit below counts columns in the new order, so it replaces the 5.
  loaded->table.move_column(0, 2);
  loaded->table.set_cell(1, 0, "x,y");
  EXPECT_EQ(table_text(loaded->table, RowSelection::all(), LineEnding::Lf).value(), "b,c,a\n2,3,1\n\"x,y\",6,4\n");
}

// The last header is not empty, which keeps the width at three: the all-empty row is written as a
// single comma and is padded back to three cells on reading.
TEST(CsvWriting, WrittenTextReadsBackToTheSameTable) {
  const std::vector<std::string> headers = {"id", "text", "empty"};
  const Rows rows = {{"1", "a,\"b\"\r\nc", "x"}, {"", "", ""}, {"\"", ",", "\n"}, {"é", " ", "\r"}};
  const Loaded back = load(written(headers, rows, LineEnding::CrLf));
  EXPECT_EQ(back.headers, headers);
  EXPECT_EQ(back.rows, rows);
}

// Cell ends are kept compactly up to 64 KiB into a record and in a wider form beyond; records
// on both sides of that line, and made long only by the padding of a ragged file, must read and
// save like any other.
TEST(CsvReading, RecordsLongerThanTheCompactIndexReadAndSaveAlike) {
  const std::string big(70000, 'x');
  const std::string edge(0xFFFE, 'y');  // ends at the last compact end; padding goes past it
  struct LongCase {
    const char* name;
    std::string text;
    std::vector<std::string> headers;
    Rows rows;
  };
  const LongCase cases[] = {
      {"long first cell", "a,b\n" + big + ",1\n2,3\n", {"a", "b"}, {{big, "1"}, {"2", "3"}}},
      {"long last cell", "a,b\n1,2\n3," + big + "\n4,5\n", {"a", "b"}, {{"1", "2"}, {"3", big}, {"4", "5"}}},
      {"long header", big + ",b\n1,2\n", {big, "b"}, {{"1", "2"}}},
      {"padding carries a record past the compact ends", "a,b,c,d\n" + edge + "\n1,2,3,4\n",
       {"a", "b", "c", "d"}, {{edge, "", "", ""}, {"1", "2", "3", "4"}}},
      {"long rows before and after the file turns ragged", "a,b\n" + big + ",1\n2\n3," + big + ",4\n5,6\n",
       {"a", "b", ""}, {{big, "1", ""}, {"2", "", ""}, {"3", big, "4"}, {"5", "6", ""}}},
      {"long quoted cell", "a,b\n\"" + big + ",\"\"\",1\n2,3\n", {"a", "b"}, {{big + ",\"", "1"}, {"2", "3"}}},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded got = load(c.text);
    EXPECT_EQ(got.headers, c.headers);
    // Compared by hand so that a failure does not print cells of 70,000 characters.
    EXPECT_TRUE(got.rows == c.rows) << "the cells differ";
    Result<LoadedTable> loaded = read_table_bytes(c.text);
    ASSERT_TRUE(loaded.ok());
    // The left side saves rows still held as the file had them, the right side builds the same
    // table cell by cell.
    EXPECT_TRUE(table_text(loaded->table, RowSelection::all(), LineEnding::Lf).value() ==
                written(c.headers, c.rows, LineEnding::Lf))
        << "saved differently from writing the cells";
  }
}

// Hands the parser a few bytes at a time, as a slow reader would.
class TrickleText : public ArrivingText {
 public:
  TrickleText(size_t size, unsigned seed) : size_(size), random_(seed) {}
  Progress wait_beyond(size_t have) override {
    // Moves 1 to 7 bytes beyond both what was given before and what the parser has, capped at the
    // size. With 10 bytes in all, 4 had and a draw of 2, the answer is 7 and not finished. Always
    // gaining a byte until the end keeps the parser from waiting forever.
    available_ = std::min(size_, std::max(available_, have) + 1 + random_() % 7);
    return {available_, available_ == size_};
  }

 private:
  size_t size_;
  size_t available_ = 0;
  std::minstd_rand random_;
};

struct ParsedRows {
  std::vector<std::string> headers;
  Rows rows;
  bool lf = true;
  bool operator==(const ParsedRows&) const = default;
};

// Parses the text in one piece when `arriving` is null, otherwise as `arriving` releases it.
ParsedRows parse(const std::string& text, ArrivingText* arriving) {
  MappedArray<char> buffer(text.size());
  // With a reader the buffer starts at length 0 although the bytes are copied in below, so the
  // parser has to learn from wait_beyond how far it may read.
  buffer.resize(arriving == nullptr ? text.size() : 0);
  // An empty text is skipped because memcpy must not be given a null pointer, even for zero bytes.
  if (!text.empty()) std::memcpy(buffer.data(), text.data(), text.size());
  Result<ParsedCsv> parsed = parse_csv(std::move(buffer), 0, arriving);
  EXPECT_TRUE(parsed.ok());
  ParsedRows out{parsed->headers, {}, parsed->line_ending == LineEnding::Lf};
  const BaseRows& rows = parsed->rows;
  for (size_t r = 0; r < rows.row_count(); ++r) {
    out.rows.emplace_back();
    // Copied into strings, so the result does not depend on the parsed buffer, which ends with
    // this function.
    for (size_t c = 0; c < rows.width; ++c) out.rows.back().emplace_back(rows.cell(r, c));
  }
  return out;
}

// Records that span the point where reading had got to must come out as if the text had been
// there all along.
TEST(CsvReading, ParsingWhileTheTextArrivesGivesTheSameTable) {
  // A fixed seed, so the same 300 texts are made on each run.
  std::minstd_rand random(7);
  // Mostly separators, quotes and line breaks, so that short texts often have a CR LF or a doubled
  // quote cut in two by the end of what has arrived.
  const char pieces[] = {',', '"', '\r', '\n', 'a', 'b', ' '};
  std::vector<std::string> texts = {"a,b\r\n\"x\r\ny\",\"q\"\"\"\n", "\"unterminated,\n", "x\r", "\"\""};
  texts.push_back("a,b\n" + std::string(70000, 'z') + ",\"1\"\r\n2\n");  // past the compact cell ends
  for (int t = 0; t < 300; ++t) {
    std::string text;
    for (size_t i = random() % 60; i > 0; --i) text.push_back(pieces[random() % sizeof pieces]);
    texts.push_back(text);
  }
  for (size_t t = 0; t < texts.size(); ++t) {
    SCOPED_TRACE(texts[t]);
    // Seeding with the index gives each text its own cuts, and the same ones when a failure is run
    // again.
    TrickleText trickle(texts[t].size(), static_cast<unsigned>(t));
    EXPECT_EQ(parse(texts[t], &trickle), parse(texts[t], nullptr));
  }
}

// All of the text is in place; its reader gives up after `asks_before_giving_up` questions.
class AbandonedText : public ArrivingText {
 public:
  AbandonedText(size_t size, size_t asks_before_giving_up) : size_(size), asks_before_giving_up_(asks_before_giving_up) {}
  Progress wait_beyond(size_t) override { return {size_, true}; }
  // Counts the question before comparing: with 0 the first one is answered yes, with 3 the fourth.
  bool abandoned() override { return ++asked_ > asks_before_giving_up_; }
  size_t asked() const { return asked_; }

 private:
  size_t size_;
  size_t asks_before_giving_up_;
  size_t asked_ = 0;
};

// A stopped open must not first parse everything that was read before the stop.
TEST(CsvReading, AParseStopsSoonAfterItsTextIsAbandoned) {
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += "1,2\n";
  struct Case {
    size_t asks_before_giving_up;
    bool parsed;
    size_t asked;
  };
  // The parser asks once per 4096 lines, so 100,000 lines bring 24 questions, far short of 1,000.
  // The exact counts also show that a parse told to stop does not ask again.
  const Case cases[] = {
      {0, false, 1},  // gave up before the parse began: asked once, a few thousand lines in
      {3, false, 4},
      {1'000, true, 100'000 / 4096},  // never gave up while the parse ran
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asks_before_giving_up);
    MappedArray<char> buffer(text.size());
    // Length 0 again, so that the parse goes through the reader and not straight over a full
    // buffer.
    buffer.resize(0);
    std::memcpy(buffer.data(), text.data(), text.size());
    AbandonedText arriving(text.size(), c.asks_before_giving_up);
    Result<ParsedCsv> parsed = parse_csv(std::move(buffer), 0, &arriving);
    EXPECT_EQ(parsed.ok(), c.parsed);
    if (parsed.ok()) {
      // One less than the lines, as the first became the headers.
      EXPECT_EQ(parsed->rows.row_count(), 99'999u);
    }
    EXPECT_EQ(arriving.asked(), c.asked);
  }
}

}  // namespace
}  // namespace veldra
