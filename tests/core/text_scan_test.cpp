// Finding cells by reading the file's text in long stretches, against the plain rules applied cell
// by cell: on random cells whose bytes put the needles across cell and row boundaries (which must
// not match), in quoted, short and very long records, after the table's rows and columns changed.
#include "core/text_scan.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/model.hpp"
#include "core/search.hpp"
#include "core/unicode.hpp"
#include "plain_matching.hpp"
#include "table_fixtures.hpp"

namespace veldra {
namespace {

// Enough rows that the scans run in parts on two cores.
constexpr size_t kRows = 70'000;
constexpr size_t kColumns = 4;

std::string random_cell(std::mt19937& random) {
  // ASCII letters in both cases, non-ASCII letters in both cases, and the bytes that separate
  // cells and rows in the file's text.
  static const std::string_view pieces[] = {"a", "A", "b", "B", "é", "É", "€", " ", ",", "\"", "\n", "x"};
  std::string cell = "x";  // no record is an empty line
  const size_t count = std::uniform_int_distribution<size_t>(0, 5)(random);
  for (size_t i = 0; i < count; ++i) cell += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(random)];
  return cell;
}

std::string csv_field(const std::string& cell) {
  if (cell.find_first_of(",\"\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Random records, some of them short (padded with empty cells when read), and one whose cells
// end too far out for the compact index of cell ends.
std::string random_csv(std::mt19937& random) {
  std::string csv = "c0,c1,c2,c3\n";
  for (size_t r = 0; r < kRows; ++r) {
    const size_t fields = r % 97 == 5 ? 2 : kColumns;
    for (size_t c = 0; c < fields; ++c) {
      std::string cell = random_cell(random);
      if (r == 4321 && c == 1) cell = std::string(70'000, 'x') + "ab";
      csv += (c == 0 ? "" : ",") + csv_field(cell);
    }
    csv += "\n";
  }
  return csv;
}

// Every cell the plain rules find, row by row, columns left to right.
std::vector<SearchMatch> plain_hits(const Table& table, std::string_view needle, CaseMode mode) {
  std::vector<SearchMatch> hits;
  for (size_t row = 0; row < table.row_count(); ++row) {
    for (size_t col = 0; col < table.column_count(); ++col) {
      if (reference_contains(table.cell(row, col), needle, mode)) {
        hits.push_back({static_cast<uint32_t>(row), static_cast<uint32_t>(col)});
      }
    }
  }
  return hits;
}

std::vector<std::pair<uint32_t, uint32_t>> pairs(const std::vector<SearchMatch>& hits) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const SearchMatch& hit : hits) out.emplace_back(hit.row, hit.col);
  return out;
}

// Rows as read in the file's order; in that order but for the last row, edited; rows shuffled,
// some edited, inserted or removed; rows shuffled and columns moved, taken out and added.
enum class Change { None, LastRowEdited, EditedRows, MovedColumns };

void change(Table& table, Change how) {
  if (how == Change::None) return;
  if (how == Change::LastRowEdited) {
    table.set_cell(table.row_count() - 1, 2, "Ab,b\na\"é");
    return;
  }
  std::vector<uint32_t> order(table.row_count());
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  table.permute_rows(order);
  if (how == Change::EditedRows) {
    table.set_cell(7, 2, "bab");   // a file row with one changed cell
    table.set_cell(9, 0, "AB");
    table.set_cell(9, 3, "é,a");   // one with several
    table.insert_row(11, PackedRow{});
    table.set_cell(11, 1, "b\na");
    table.remove_row(20);
    for (size_t row = 0; row < table.row_count(); row += 1000) table.set_cell(row, 3, "Aba");
  }
  if (how == Change::MovedColumns) {
    table.move_column(0, 2);
    table.detach_column(1);  // its cells stay in the file's text but are no longer searched
    table.attach_column(3, table.new_column("added"));
  }
}

// Needles that the file's text holds across cells (b,a), across rows (b\na), inside a character
// (\xA9 of é), with non-ASCII letters whose case must not fold, and plain ones.
const std::string_view kNeedles[] = {"ab", "B,a", "b\na", "é", "aÉ", "\"", "\xA9", "x\nx"};

TEST(FileTextSearch, FindsTheCellsThePlainRulesFind) {
  std::mt19937 random(20261215);
  const std::string csv = random_csv(random);
  for (const Change how : {Change::None, Change::EditedRows, Change::MovedColumns}) {
    Table table = load(csv);
    change(table, how);
    for (const std::string_view needle : kNeedles) {
      for (const CaseMode mode : {CaseMode::Sensitive, CaseMode::Insensitive}) {
        SCOPED_TRACE(testing::Message() << "change " << static_cast<int>(how) << ", needle " << needle
                                        << (mode == CaseMode::Sensitive ? ", sensitive" : ", insensitive"));
        const HitSet hits = HitSet::find(table, needle, mode, unwatched_work()).value();
        const std::vector<SearchMatch> expected = plain_hits(table, needle, mode);
        ASSERT_EQ(pairs(hits.list()), pairs(expected));
        ASSERT_EQ(hits.total(), expected.size());
      }
    }
  }
}

TEST(FileTextSearch, FiltersRowsAsThePlainRulesDo) {
  std::mt19937 random(7);
  const std::string csv = random_csv(random);
  // The "contains" filter alone, after another that is tested cell by cell, and on column 3, where
  // the edits change every 1000th row and which the change of columns replaces by an added one.
  struct Filters {
    const char* name;
    std::optional<size_t> not_empty_column;
    size_t contains_column;
  };
  const Filters filter_sets[] = {{"contains alone", std::nullopt, 2}, {"not empty, contains", 0, 2}, {"column 3", 0, 3}};
  for (const Change how : {Change::None, Change::LastRowEdited, Change::EditedRows, Change::MovedColumns}) {
    CsvDocument document("", load(csv), FileFormat{});
    change(document.table, how);
    for (const Filters& filters : filter_sets) {
      for (const std::string_view needle : kNeedles) {
        SCOPED_TRACE(testing::Message() << "change " << static_cast<int>(how) << ", " << filters.name << ", needle " << needle);
        document.filters = {{filters.contains_column, FilterOp::Contains, std::string(needle)}};
        if (filters.not_empty_column) {
          document.filters.insert(document.filters.begin(), ColumnFilter{*filters.not_empty_column, FilterOp::NotEmpty, ""});
        }
        document.refresh_view();
        std::vector<uint32_t> expected;
        for (size_t row = 0; row < document.table.row_count(); ++row) {
          const bool first_passes = !filters.not_empty_column || !is_blank(document.table.cell(row, *filters.not_empty_column));
          if (first_passes && reference_contains(document.table.cell(row, filters.contains_column), needle, CaseMode::Insensitive)) {
            expected.push_back(static_cast<uint32_t>(row));
          }
        }
        ASSERT_EQ(document.view, expected);
      }
    }
  }
}

}  // namespace
}  // namespace veldra
