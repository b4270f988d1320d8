// Column statistics over the view or a range of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <random>

#include "command_harness.hpp"
#include "core/number.hpp"
#include "core/unicode.hpp"
#include "scattered_rows.hpp"

namespace veldra {
namespace {

// Each cell is quoted, so blanks around it and an empty cell reach the reader as a written field;
// cells must hold no quote of their own, as none is doubled here.
std::string column_csv(const std::vector<std::string>& cells) {
  std::string csv = "value\n";
  for (const std::string& cell : cells) csv += "\"" + cell + "\"\n";
  return csv;
}

// Both ends are sent in every request, as null when the caller gives none.
Json describe(CommandHarness& session, int col, Json start = nullptr, Json end = nullptr) {
  return session.ok("describe_column", {{"col", col}, {"startRow", start}, {"endRow", end}});
}

// The whole reply is compared, so an extra, lost or renamed field fails as well as a wrong number.
// The deviation divides by n - 1: for 1, 2, 3, 4 the squares add up to 5, and the root of 5 / 3 is
// 1.29099.
TEST(DescribeColumn, SummarisesNumbers) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    const char* expected;
  };
  // Three times 1e308 is beyond the largest double, so sum, mean and deviation become null while
  // the median, a single middle value, survives. With two such values the median adds the middle
  // pair before halving and is lost too.
  const Case cases[] = {
      {"four values", {"1", "2", "3", "4"},
       R"({"column":0,"name":"value","kind":"numeric","count":4,"missing":0,"mean":2.5,"median":2.5,"min":1.0,
           "max":4.0,"std":1.2909944487358056,"sum":10.0,"unique":null,"top":[]})"},
      {"one value has no deviation", {"5"},
       R"({"column":0,"name":"value","kind":"numeric","count":1,"missing":0,"mean":5.0,"median":5.0,"min":5.0,
           "max":5.0,"std":null,"sum":5.0,"unique":null,"top":[]})"},
      {"blanks around numbers", {" 7 ", "3", ""},
       R"({"column":0,"name":"value","kind":"numeric","count":2,"missing":1,"mean":5.0,"median":5.0,"min":3.0,
           "max":7.0,"std":2.8284271247461903,"sum":10.0,"unique":null,"top":[]})"},
      {"an overflowing sum is null", {"1e308", "1e308", "1e308"},
       R"({"column":0,"name":"value","kind":"numeric","count":3,"missing":0,"mean":null,"median":1e308,"min":1e308,
           "max":1e308,"std":null,"sum":null,"unique":null,"top":[]})"},
      {"an overflowing even median is null", {"1e308", "1e308"},
       R"({"column":0,"name":"value","kind":"numeric","count":2,"missing":0,"mean":null,"median":null,"min":1e308,
           "max":1e308,"std":null,"sum":null,"unique":null,"top":[]})"},
      {"the sum starts from negative zero", {"-0", "-0"},
       R"({"column":0,"name":"value","kind":"numeric","count":2,"missing":0,"mean":-0.0,"median":-0.0,"min":-0.0,
           "max":-0.0,"std":0.0,"sum":-0.0,"unique":null,"top":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness session;
    session.open(column_csv(c.cells));
    EXPECT_EQ(describe(session, 0), Json::parse(c.expected));
  }
}

// One value that is not a finite number turns the column into text, and then the numbers beside it
// are counted as texts as well.
TEST(DescribeColumn, CountsTextsWhenAnyValueIsNotAFiniteNumber) {
  struct Case {
    const char* name;
    std::vector<std::string> cells;
    uint64_t unique;
    const char* top;
  };
  // Ties are ordered by bytes and the list stops at three: a and b both occur twice, so a comes
  // first, and d is left out although it is as frequent as c. Texts are not trimmed, so " a" and
  // "a" count apart.
  const Case cases[] = {
      {"nan makes text", {"1", "2", "nan"}, 3, R"([{"value":"1","freq":1},{"value":"2","freq":1},{"value":"nan","freq":1}])"},
      {"inf makes text", {"inf", "1"}, 2, R"([{"value":"1","freq":1},{"value":"inf","freq":1}])"},
      {"by count, then byte order", {"b", "a", "b", "c", "a", "d"}, 4,
       R"([{"value":"a","freq":2},{"value":"b","freq":2},{"value":"c","freq":1}])"},
      {"texts as stored", {" a", "a", "a", "ab"}, 3, R"([{"value":"a","freq":2},{"value":" a","freq":1},{"value":"ab","freq":1}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandHarness session;
    session.open(column_csv(c.cells));
    const Json stats = describe(session, 0);
    EXPECT_EQ(stats["kind"], "text");
    // No case holds a blank, so the count equals the number of cells.
    EXPECT_EQ(stats["count"], c.cells.size());
    EXPECT_EQ(stats["unique"], c.unique);
    EXPECT_EQ(stats["top"], Json::parse(c.top));
    for (const char* field : {"mean", "median", "min", "max", "std", "sum"}) EXPECT_TRUE(stats[field].is_null()) << field;
  }
}

// Ends are positions in the filtered view, not file rows: with the row of 2 filtered out,
// positions 2 to 5 hold 3, 4, 5 and 6.
TEST(DescribeColumn, MeasuresTheViewOrARangeOfIt) {
  struct Case {
    const char* name;
    Json start;
    Json end;
    uint64_t count;
    uint64_t missing;
  };
  // The filter leaves seven view positions: a blank cell, then 1, 3, 4, 5, 6 and 7.
  const Case cases[] = {
      {"whole view", nullptr, nullptr, 6, 1},
      {"ends in either order, both inclusive", 5, 2, 4, 0},
      {"only one end given measures the whole view", 2, nullptr, 6, 1},
      {"a range past the end is cut", 6, 1000, 1, 0},
      {"a range beyond the view measures nothing", 50, 60, 0, 0},
      {"the largest positions", 18446744073709551615ULL, 18446744073709551615ULL, 0, 0},
  };
  // One session serves all the cases, since describing a range changes neither the rows nor the
  // filter they rely on.
  CommandHarness session;
  // The first cell holds two spaces; it is trimmed to nothing and must count as missing.
  session.open("v,keep\n\"  \",y\n1,y\n2,n\n3,y\n4,y\n5,y\n6,y\n7,y\n");
  session.ok("set_filter", {{"column", 1}, {"op", "equals"}, {"value", "y"}});
  // The last case guards the step from an inclusive end to one past it: adding 1 to the largest
  // 64-bit position wraps round to 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json stats = describe(session, 0, c.start, c.end);
    EXPECT_EQ(stats["count"], c.count);
    EXPECT_EQ(stats["missing"], c.missing);
    // A range without values has nothing to show it is numeric, so its kind is text.
    EXPECT_EQ(stats["kind"], c.count > 0 ? "numeric" : "text");
  }
  EXPECT_EQ(describe(session, 0, 1, 2)["sum"], 4.0);  // view positions 1 and 2 hold 1 and 3
}

// A column index past the end is not an error: both rows count as missing. The kind is then text,
// which is why unique is 0 and not null.
TEST(DescribeColumn, TreatsAColumnBeyondTheLastAsBlank) {
  CommandHarness session;
  session.open("a\n1\n2\n");
  EXPECT_EQ(describe(session, 3), Json::parse(R"({"column":3,"name":"","kind":"text","count":0,"missing":2,
      "mean":null,"median":null,"min":null,"max":null,"std":null,"sum":null,"unique":0,"top":[]})"));
}

TEST(DescribeColumn, DescribesAnEmptyViewAndNeedsADocument) {
  CommandHarness session;
  EXPECT_EQ(session.error("describe_column", {{"col", 0}, {"startRow", nullptr}, {"endRow", nullptr}}),
            "No file loaded");
  session.open("a\n1\n");
  // The only cell holds 1, so this filter leaves no rows at all; missing must stay 0 because rows
  // outside the view are not measured.
  session.ok("set_filter", {{"column", 0}, {"op", "empty"}, {"value", ""}});
  const Json stats = describe(session, 0);
  EXPECT_EQ(stats["count"], 0);
  EXPECT_EQ(stats["missing"], 0);
  EXPECT_EQ(stats["unique"], 0);
}

// Large enough that the values are read by several threads, whose parts must join in order.
TEST(DescribeColumn, SumsALargeColumnLeftToRight) {
  std::string csv = "v\n";
  // Negative zero is the start that changes nothing: added to -0.0 it stays -0.0, whereas 0.0
  // would turn it positive.
  double sum = -0.0;
  for (int r = 0; r < 100'000; ++r) {
    // Neighbouring doubles near 1e16 are 2 apart, so a 1 added to 1e16 is rounded away, while the
    // same 1 added to 0 counts. The sum therefore depends on the order and grouping of the
    // additions.
    const double value = (r % 3 == 0 ? 1e16 : 1.0) * (r % 2 == 0 ? 1 : -1);
    sum += value;
    // The conditions must stay the same as those for the value above, or the file and the expected
    // sum part ways.
    csv += (r % 3 == 0 ? (r % 2 == 0 ? "1e16" : "-1e16") : (r % 2 == 0 ? "1" : "-1")) + std::string("\n");
  }
  CommandHarness session;
  session.open(csv);
  EXPECT_EQ(describe(session, 0)["sum"], sum);
}

// Columns long enough that the median is narrowed down in several steps before the last values
// are compared, against the middle of the plainly sorted values.
TEST(DescribeColumn, FindsTheMedianOfTheSortedValues) {
  struct Case {
    const char* name;
    size_t count;
    // Gets the generator and the cell's index; NaN asks for a blank cell.
    std::function<double(std::mt19937_64&, size_t)> value;
  };
  // Even counts need both middle values. With 35,000 each of 1e-300 and 7e200, sorted indices
  // 34,999 and 35,000 lie on either side of the gap, and the median is 3.5e200.
  const Case cases[] = {
      {"many magnitudes, both signs", 70'001,
       [](std::mt19937_64& random, size_t) {
         // A whole number from -400,000 to 599,999 is scaled by a power of two from -30 to 29,
         // which spreads the values over many exponents on both sides of zero.
         return std::ldexp(static_cast<double>(random() % 1'000'000) - 400'000, static_cast<int>(random() % 60) - 30);
       }},
      {"a narrow band that shares its leading bits", 70'000,
       [](std::mt19937_64& random, size_t) { return 1000.0 + static_cast<double>(random() % 100'000) * 1e-9; }},
      {"one value throughout", 70'001, [](std::mt19937_64&, size_t) { return 2.5; }},
      {"the middle two far apart", 70'000, [](std::mt19937_64&, size_t i) { return i % 2 == 0 ? 1e-300 : 7e200; }},
      {"the middle two in one band below which lie others", 70'000,
       [](std::mt19937_64& random, size_t i) {
         // A quarter of the values, 17,500, lie far below the band, so the middle pair is found at
         // indices 17,499 and 17,500 within the band, not at its own middle.
         return i % 4 == 0 ? -1e9 * static_cast<double>(1 + random() % 1000) : 512.0 + static_cast<double>(i) * 1e-9;
       }},
      {"blanks between the values", 105'000,
       [](std::mt19937_64& random, size_t i) { return i % 3 == 0 ? NAN : static_cast<double>(random() % 5000) / 8; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixed seed starts afresh for each case, so its data do not depend on the cases before
    // it.
    std::mt19937_64 random(11);
    std::vector<std::string> cells;
    std::vector<double> values;
    for (size_t i = 0; i < c.count; ++i) {
      const double value = c.value(random, i);
      // Blanks must stay out of the reference values: a NaN would also break the ordering that the
      // sort below needs.
      if (std::isnan(value)) {
        cells.emplace_back("");
        continue;
      }
      char text[32];
      // Without a precision this writes the shortest text that reads back as the same double,
      // which allows the exact comparison below. It adds no terminator, so the length comes from
      // the returned pointer.
      const auto written = std::to_chars(text, text + sizeof text, value);
      cells.emplace_back(text, written.ptr);
      values.push_back(value);
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double expected = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) * 0.5;
    CommandHarness session;
    session.open(column_csv(cells));
    const Json stats = describe(session, 0);
    // Blanks are not counted: 105,000 cells of which every third is blank give 70,000.
    EXPECT_EQ(stats["count"], n);
    EXPECT_EQ(stats["median"], expected);
  }
}

// Rows scattered across the text by a sort are visited in the text's order; the statistics must
// still be those of the values in measuring order (the sum of mixed magnitudes shows the order).
TEST(DescribeColumn, GivesTheSameStatisticsWhereverTheRowsLie) {
  std::vector<std::string> lines;
  for (int r = 0; r < 60'000; ++r) {
    // Row 0 is blank, row 3 gives 3e12 and row 98 gives 1.5, so large and small numbers alternate
    // and a changed order of addition can change the rounded sum.
    const std::string number = r % 11 == 0 ? "" : r % 3 == 0 ? std::to_string(r) + "e12" : std::to_string(r % 97) + ".5";
    lines.push_back(number + ",w" + std::to_string(r % 1000) + "," + (r % 4 == 0 ? "n" : "y") + "\n");
  }
  ScatteredRows rows("v,t,keep\n", lines);
  struct Case {
    const char* name;
    int col;
    Json start;
    Json end;
    bool filtered;
  };
  // The filter drops every fourth row and leaves 45,000, so the range from 1,000 to 40,000 lies
  // wholly inside the view.
  const Case cases[] = {
      {"numbers", 0, nullptr, nullptr, false},       {"texts", 1, nullptr, nullptr, false},
      {"numbers, filtered", 0, nullptr, nullptr, true}, {"a range of filtered numbers", 0, 40'000, 1'000, true},
      {"a range of texts", 1, 7, 33'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sessions are shared by all the cases and keep their filter, so each case sets or clears
    // it in both before measuring.
    for (CommandHarness* session : {&rows.scattered, &rows.in_file_order}) {
      if (c.filtered) session->ok("set_filter", {{"column", 2}, {"op", "equals"}, {"value", "y"}});
      if (!c.filtered) session->ok("clear_all_filters");
    }
    const Json stats = describe(rows.scattered, c.col, c.start, c.end);
    EXPECT_EQ(stats, describe(rows.in_file_order, c.col, c.start, c.end));
    // Equal replies could still be equally wrong, so the kind is checked on its own.
    EXPECT_EQ(stats["kind"], c.col == 0 ? "numeric" : "text");
  }
}

// The statistics by their plain definition: the measured rows' cells one by one in measuring
// order, the sum added left to right, the median taken from a sorted copy.
Json plain_statistics(CommandHarness& session, size_t col, std::optional<std::pair<size_t, size_t>> range) {
  Json expected;
  session.with([&](CsvDocument& document) {
    const size_t visible = document.visible_count();
    size_t begin = 0;
    size_t end = visible;
    if (range) {
      // The larger end becomes one past the last position, cut to the view; the start is then held
      // at or below it, so a range beyond the view gives an empty loop. The ends 40,000 and 1,000
      // give 1,000 up to but not including 40,001.
      end = std::min(std::max(range->first, range->second) + 1, visible);
      begin = std::min(std::min(range->first, range->second), end);
    }
    std::vector<double> values;
    uint64_t missing = 0;
    bool numeric = true;
    for (size_t position = begin; position < end; ++position) {
      // View positions are turned into storage indices here, which is what applies the sort and
      // the filter.
      const std::string_view value = trim_white_space(document.table.cell(document.storage_index(position), col));
      if (value.empty()) {
        ++missing;
        continue;
      }
      const std::optional<double> number = parse_number(value);
      // Once false this stays false; the zeros stored from then on only keep the count of values
      // right.
      numeric = numeric && number && std::isfinite(*number);
      values.push_back(numeric ? *number : 0);
    }
    // For a text column these three fields are the whole result, and the caller compares only the
    // fields it finds here.
    expected = {{"count", values.size()}, {"missing", missing}, {"kind", numeric && !values.empty() ? "numeric" : "text"}};
    if (!numeric || values.empty()) return;
    const double n = static_cast<double>(values.size());
    double sum = -0.0;
    for (const double x : values) sum += x;
    double squares = 0;
    // The mean has to be complete first, hence a second pass; it also runs in measuring order,
    // since the deviation is compared exactly.
    for (const double x : values) squares += (x - sum / n) * (x - sum / n);
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const size_t half = sorted.size() / 2;
    expected["sum"] = sum;
    expected["mean"] = sum / n;
    // A single value would divide by zero, so it gets null.
    expected["std"] = values.size() >= 2 ? Json(std::sqrt(squares / (n - 1))) : Json();
    expected["median"] = sorted.size() % 2 == 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) * 0.5;
    expected["min"] = sorted.front();
    expected["max"] = sorted.back();
  });
  return expected;
}

// The storage index of the row whose first cell is `text`.
size_t row_holding(CommandHarness& session, std::string_view text) {
  // With no match the result is row 0, and with several it is the last, so the text must occur
  // exactly once for the answer to mean anything.
  size_t found = 0;
  session.with([&](CsvDocument& document) {
    for (size_t row = 0; row < document.table.row_count(); ++row) {
      if (document.table.cell(row, 0) == text) found = row;
    }
  });
  return found;
}

// After a sort the values are read by file row and then put in measuring order, while edited and
// added rows are read from their cells and deleted or filtered rows not at all: every row must be
// measured once, from its own place, whatever changed (the sum of mixed magnitudes shows the order).
TEST(DescribeColumn, MeasuresEachRowOnceAfterASortAndEdits) {
  struct Case {
    const char* name;
    bool text_in_a_file_row;
    std::function<void(CommandHarness&)> change;
    std::optional<std::pair<size_t, size_t>> range;
    // Stated for each case, so the command and the plain reckoning cannot agree on a wrong kind
    // unnoticed.
    const char* kind;
  };
  const auto edit = [](CommandHarness& session, size_t row, const char* value) {
    session.ok("update_cell", {{"row", row}, {"col", 0}, {"value", value}});
  };
  const auto add = [&](CommandHarness& session, const char* value) {
    // The reply to add_row is the index of the new row, which the edit needs.
    const size_t row = session.ok("add_row").get<size_t>();
    edit(session, row, value);
  };
  const auto filter = [](CommandHarness& session) {
    session.ok("set_filter", {{"column", 1}, {"op", "equals"}, {"value", "y"}});
  };
  const Case cases[] = {
      {"sorted", false, [](CommandHarness&) {}, std::nullopt, "numeric"},
      {"a text among the file's rows", true, [](CommandHarness&) {}, std::nullopt, "text"},
      {"one row edited", false, [&](CommandHarness& s) { edit(s, 12, "-3e-7"); }, std::nullopt, "numeric"},
      {"an edited and an added row", false,
       [&](CommandHarness& s) {
         edit(s, 5, "123456789e3");
         add(s, " -0.25 ");
       },
       std::nullopt, "numeric"},
      {"one row deleted, one added", false,
       [&](CommandHarness& s) {
         // One row out and one in leaves 66,000 rows, so the count alone does not reveal the
         // change.
         s.ok("delete_row", {{"row", 17}});
         add(s, "4e15");
       },
       std::nullopt, "numeric"},
      {"filtered, with an edited row", false,
       [&](CommandHarness& s) {
         edit(s, 9, "77.25");
         filter(s);
       },
       std::nullopt, "numeric"},
      {"a range of the filtered rows", false, filter, std::pair<size_t, size_t>{40'000, 1'000}, "numeric"},
      {"an edit makes it text", false, [&](CommandHarness& s) { edit(s, 3, "n/a"); }, std::nullopt, "text"},
      {"the only text deleted", true, [&](CommandHarness& s) { s.ok("delete_row", {{"row", row_holding(s, "n/a")}}); },
       std::nullopt, "numeric"},
      {"the only text edited into a number", true, [&](CommandHarness& s) { edit(s, row_holding(s, "n/a"), "6"); },
       std::nullopt, "numeric"},
      {"the only text filtered out", true, filter, std::nullopt, "numeric"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    for (int r = 0; r < 66'000; ++r) {
      // Row 4,321 would otherwise be kept by the filter; marking it n below lets the filter case
      // remove the only text.
      const bool text = c.text_in_a_file_row && r == 4'321;
      const std::string number = text          ? "n/a"
                                 : r % 11 == 0 ? ""
                                 : r % 3 == 0  ? std::to_string(r) + "e12"
                                               : std::to_string(r % 97) + ".5";
      lines.push_back(number + "," + (r % 4 == 0 || text ? "n" : "y") + "\n");
    }
    // Built anew for each case, because the changes alter the rows.
    ScatteredRows rows("v,keep\n", lines);
    c.change(rows.scattered);
    const Json stats = c.range ? describe(rows.scattered, 0, c.range->first, c.range->second) : describe(rows.scattered, 0);
    // Reckoned after the change and from the same session, so it sees the same sort, filter and
    // edits.
    const Json expected = plain_statistics(rows.scattered, 0, c.range);
    EXPECT_EQ(stats["kind"], c.kind);
    for (const auto& [field, value] : expected.items()) EXPECT_EQ(stats[field], value) << field;
  }
}

}  // namespace
}  // namespace veldra
