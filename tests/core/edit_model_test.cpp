// Long random sequences of edits, cuts, pastes, undos and redos, checked step by step against a
// plain model: a list of rows with whole-table snapshots as its history.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <random>

#include "command_harness.hpp"

namespace veldra {
namespace {

using Headers = std::vector<std::string>;

// A whole table by value; the defaulted comparison covers headers and rows, which undo_then_redo
// relies on.
struct Snapshot {
  Headers headers;
  Cells rows;
  bool operator==(const Snapshot&) const = default;
};

// Texts that exercise quoting: tabs, quotes inside and in front, line ends, outer spaces.
// set_filter draws on the first three entries, so their order matters.
const std::string_view kTexts[] = {"", "a", "b", "ab", "a\tb", "q\"q", "\"lead", "x\ny", "c\r", " s "};

// The reference: what every command does, written the plainest way.
class Model {
 public:
  Snapshot table;
  std::deque<Snapshot> undo_stack;
  std::vector<Snapshot> redo_stack;
  // Not part of a snapshot: undo and redo leave it alone, and its column may lie past the last
  // header.
  std::optional<std::pair<uint64_t, std::string>> filter;  // column equals text

  // Storage indexes of the passing rows, ascending. A filter column the table lacks reads as empty
  // text: with 3 headers, the filter {3, ""} passes each row and {3, "a"} passes none.
  std::vector<size_t> view() const {
    std::vector<size_t> rows;
    for (size_t i = 0; i < table.rows.size(); ++i) {
      const bool has_cell = filter && filter->first < table.headers.size();
      if (!filter || (has_cell ? table.rows[i][filter->first] : "") == filter->second) rows.push_back(i);
    }
    return rows;
  }
  size_t visible() const { return filter ? view().size() : table.rows.size(); }
  // The position must be below visible(). Under a filter that passes rows 1 and 3, position 1
  // gives row 3.
  size_t storage(size_t position) const { return filter ? view()[position] : position; }

  // Must run before the table changes, since it saves the current state. With 50 snapshots held
  // the oldest makes room, and a new edit ends the redo branch.
  void record() {
    if (undo_stack.size() == 50) undo_stack.pop_front();
    undo_stack.push_back(table);
    redo_stack.clear();
  }
  bool undo() { return step(undo_stack, redo_stack); }
  bool redo() { return step(redo_stack, undo_stack); }

  void drop_filter() { filter.reset(); }

 private:
  // Keeps the current table on the other stack, so the move can be reversed. The two sizes keep
  // the same sum, so redo can't push the undo stack past 50. The parameters are auto because one
  // stack is a deque and the other a vector.
  bool step(auto& from, auto& to) {
    if (from.empty()) return false;
    to.push_back(table);
    table = from.back();
    from.pop_back();
    return true;
  }
};

std::string in_quotes(std::string_view cell) {
  std::string out = "\"";
  for (const char c : cell) out += c == '"' ? "\"\"" : std::string(1, c);
  return out + "\"";
}

std::string quoted_if_needed(std::string_view cell) {
  return cell.find_first_of("\t\"\r\n") == std::string_view::npos ? std::string(cell) : in_quotes(cell);
}

std::string model_range_text(const Model& m, const std::vector<size_t>& rows, size_t c0, size_t c1) {
  // A single cell is copied raw, without quotes even if it holds a tab.
  if (rows.size() == 1 && c0 == c1) return m.table.rows[rows[0]][c0];
  std::string out;
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string line;
    for (size_t c = c0; c <= c1; ++c) line += (c > c0 ? "\t" : "") + quoted_if_needed(m.table.rows[rows[i]][c]);
    // A line is empty only when the range has one column and the cell is empty. Written as "" it
    // stays distinct from a blank line.
    out += (i > 0 ? "\r\n" : "") + (line.empty() ? "\"\"" : line);
  }
  return out;
}

class RandomSession {
 public:
  // The model starts from what the harness reports after opening, so the parsing of this CSV isn't
  // judged here.
  explicit RandomSession(unsigned seed) : random_(seed) {
    std::string csv = "h0,h1,h2\n";
    for (int r = 0; r < 4; ++r) csv += "1" + std::to_string(r) + ",b,\"x\ny\"\n";
    h_.open(csv);
    m_.table = {h_.headers(), h_.rows()};
  }

  void run(int steps) {
    for (int i = 0; i < steps; ++i) {
      const int op = pick(0, 15);
      SCOPED_TRACE("step " + std::to_string(i) + " op " + std::to_string(op));
      apply(op);
      check();
      // A failed ASSERT in check() leaves only check() itself, so the failure is looked up here
      // before another step builds on differing tables.
      if (::testing::Test::HasFatalFailure() || ::testing::Test::HasFailure()) return;
      if (i % 25 == 0) undo_then_redo();
    }
  }

 private:
  uint64_t pick(uint64_t low, uint64_t high) { return std::uniform_int_distribution<uint64_t>(low, high)(random_); }
  std::string text() { return std::string(kTexts[pick(0, std::size(kTexts) - 1)]); }
  size_t columns() const { return m_.table.headers.size(); }
  size_t rows() const { return m_.table.rows.size(); }
  // A row or column near the table's size, now and then the largest number.
  uint64_t around(size_t size) { return pick(0, 9) == 0 ? UINT64_MAX : pick(0, size + 1); }

  void apply(int op) {
    switch (op) {
      case 0: case 1: return update_cell();
      case 2: return update_header();
      case 3: return add_row();
      case 4: return delete_row();
      case 5: return duplicate_row();
      case 6: return add_column();
      case 7: return delete_column();
      case 8: return reorder_column();
      case 9: return cut();
      case 10: case 11: return paste();
      case 12: return set_filter();
      case 13: case 14: return step(true);
      default: return step(false);
    }
  }

  void update_cell() {
    const uint64_t row = around(rows()), col = around(columns());
    const std::string value = text();
    h_.ok("update_cell", Json({{"row", row}, {"col", col}, {"value", value}}).dump());
    // An index outside the table or an unchanged value is accepted, but must not add a history
    // entry.
    if (row < rows() && col < columns() && m_.table.rows[row][col] != value) {
      m_.record();
      m_.table.rows[row][col] = value;
    }
  }
  void update_header() {
    const uint64_t col = around(columns());
    const std::string value = text();
    h_.ok("update_header", Json({{"col", col}, {"value", value}}).dump());
    if (col < columns() && m_.table.headers[col] != value) {
      m_.record();
      m_.table.headers[col] = value;
    }
  }
  void add_row() {
    m_.record();
    m_.table.rows.emplace_back(columns());
    EXPECT_EQ(h_.ok("add_row"), rows());
  }
  void delete_row() {
    const uint64_t row = around(rows());
    // The last remaining row stays, and the command still answers the count. The model moves
    // first, so rows() is the expected answer.
    if (rows() >= 2 && row < rows()) {
      m_.record();
      m_.table.rows.erase(m_.table.rows.begin() + static_cast<ptrdiff_t>(row));
    }
    EXPECT_EQ(h_.ok("delete_row", Json({{"row", row}}).dump()), rows());
  }
  void duplicate_row() {
    const uint64_t row = around(rows());
    // Unlike delete_row, a bad index is an error here, and neither table nor history changes.
    if (row >= rows()) {
      EXPECT_EQ(h_.error("duplicate_row", Json({{"row", row}}).dump()), "Row out of bounds");
      return;
    }
    m_.record();
    m_.table.rows.insert(m_.table.rows.begin() + static_cast<ptrdiff_t>(row) + 1, m_.table.rows[row]);
    EXPECT_EQ(h_.ok("duplicate_row", Json({{"row", row}}).dump()), rows());
  }
  void add_column() {
    // Keeps the tables at six columns or fewer.
    if (columns() >= 6) return delete_column();
    m_.record();
    // The name is asked for with the new count, 4 for a table of three columns. The filter can
    // stay: on column 3 it read empty text before and reads the new empty cells now.
    m_.table.headers.push_back(column_letter_name(columns() + 1));
    for (auto& row : m_.table.rows) row.emplace_back();
    EXPECT_EQ(h_.ok("add_column"), Json(m_.table.headers));
  }
  void delete_column() {
    const uint64_t col = around(columns());
    // The last remaining column stays. A real deletion shifts later column indexes, and the
    // filter, which holds such an index, goes with it.
    if (columns() >= 2 && col < columns()) {
      m_.record();
      m_.table.headers.erase(m_.table.headers.begin() + static_cast<ptrdiff_t>(col));
      for (auto& row : m_.table.rows) row.erase(row.begin() + static_cast<ptrdiff_t>(col));
      m_.drop_filter();
    }
    EXPECT_EQ(h_.ok("delete_column", Json({{"col", col}}).dump()), Json(m_.table.headers));
  }
  void reorder_column() {
    const uint64_t from = around(columns()), to = around(columns());
    if (from < columns() && to < columns() && from != to) {
      m_.record();
      // The target counts in the list after removal: moving 0 to 2 turns h0,h1,h2 into h1,h2,h0.
      // The item is copied before the erase destroys it.
      auto move = [&](auto& list) {
        auto item = list[from];
        list.erase(list.begin() + static_cast<ptrdiff_t>(from));
        list.insert(list.begin() + static_cast<ptrdiff_t>(to), item);
      };
      move(m_.table.headers);
      for (auto& row : m_.table.rows) move(row);
      m_.drop_filter();
    }
    EXPECT_EQ(h_.ok("reorder_column", Json({{"from", from}, {"to", to}}).dump()), Json(m_.table.headers));
  }
  void cut() {
    const size_t visible = m_.visible();
    const uint64_t a = around(visible), b = around(visible), c = around(columns()), d = around(columns());
    // The corners may come in either order. Columns are clamped, so 4 and UINT64_MAX in three
    // columns both become 2; rows past the view are left out instead.
    const size_t c0 = std::min<uint64_t>(std::min(c, d), columns() - 1);
    const size_t c1 = std::min<uint64_t>(std::max(c, d), columns() - 1);
    std::vector<size_t> range;
    // Testing p < visible ends the loop before p could wrap at UINT64_MAX. The storage rows are
    // gathered before clearing, since emptying a cell in the filter column changes what storage()
    // returns.
    for (uint64_t p = std::min(a, b); p <= std::max(a, b) && p < visible; ++p) range.push_back(m_.storage(p));
    const std::string expected = model_range_text(m_, range, c0, c1);
    bool any = false;
    for (const size_t row : range) {
      for (size_t col = c0; col <= c1; ++col) any = any || !m_.table.rows[row][col].empty();
    }
    // Cutting cells that are all empty must leave the history alone.
    if (any) m_.record();
    for (const size_t row : range) {
      for (size_t col = c0; col <= c1; ++col) m_.table.rows[row][col].clear();
    }
    const Json result = h_.ok("cut_range", Json({{"startRow", a}, {"endRow", b}, {"startCol", c}, {"endCol", d}}).dump());
    EXPECT_EQ(result["tsv"], expected);
    EXPECT_EQ(result["cut"], any);
  }
  // Clipboard text with varied line ends, quoting beyond the needed and an occasional byte-order
  // mark, all of which reading must take alike.
  std::string encode(const Cells& grid) {
    const char* ends[] = {"\n", "\r", "\r\n"};
    std::string out = pick(0, 5) == 0 ? "\xEF\xBB\xBF" : "";
    for (size_t r = 0; r < grid.size(); ++r) {
      if (r > 0) out += ends[pick(0, 2)];
      for (size_t i = 0; i < grid[r].size(); ++i) {
        const std::string& cell = grid[r][i];
        // A quote inside a cell, as in q"q, may go out bare; reading must then keep it as plain
        // text.
        const bool needs_quotes = cell.empty() || cell.starts_with('"') || cell.find_first_of("\t\r\n") != cell.npos;
        out += (i > 0 ? "\t" : "") + (needs_quotes || pick(0, 3) == 0 ? in_quotes(cell) : cell);
      }
    }
    // A final line end must not count as another row, as the grid stays the same.
    if (pick(0, 1) == 0) out += ends[pick(0, 2)];
    return out;
  }
  void paste() {
    Cells grid(pick(1, 4));
    for (auto& row : grid) {
      row.resize(pick(1, 3));
      for (auto& cell : row) cell = text();
    }
    // Makes the single-cell paste, which can fill a whole selection, common enough to be covered.
    if (pick(0, 3) == 0) grid = {{text()}};
    const uint64_t a = around(m_.visible()), b = around(m_.visible()), c = around(columns()), d = around(columns());
    const Json result = h_.ok("paste_range", Json({{"selStartRow", a}, {"selEndRow", b}, {"selStartCol", c},
                                                   {"selEndCol", d}, {"text", encode(grid)}})
                                                 .dump());
    EXPECT_EQ(result["count"], model_paste(grid, a, b, c, d));
  }
  size_t model_paste(const Cells& grid, uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    size_t width = 0;
    for (const auto& row : grid) width = std::max(width, row.size());
    const size_t visible = m_.visible();
    if (visible == 0) return 0;
    const uint64_t r0 = std::min<uint64_t>(std::min(a, b), visible - 1);
    const uint64_t c0 = std::min<uint64_t>(std::min(c, d), columns() - 1);
    const bool single = grid.size() == 1 && width == 1;
    // Columns past the right edge are cut off, but rows may run on: three rows pasted at row 3 of
    // 4 give end_row 5, and an unfiltered table grows by two.
    uint64_t end_row = r0 + grid.size() - 1, end_col = std::min<uint64_t>(c0 + width - 1, columns() - 1);
    // One copied cell fills the selection, clamped to the table. Otherwise the size of the text
    // decides, and under a filter the rows beyond the view are dropped because the table doesn't
    // grow.
    if (single && (a != b || c != d)) {
      end_row = std::min<uint64_t>(std::max(a, b), visible - 1);
      end_col = std::min<uint64_t>(std::max(c, d), columns() - 1);
    } else if (m_.filter) {
      end_row = std::min<uint64_t>(end_row, visible - 1);
    }
    Snapshot before = m_.table;
    while (!m_.filter && rows() <= end_row) m_.table.rows.emplace_back(columns());
    // Taken before writing, so a pasted value that makes a row fail the filter doesn't shift later
    // positions.
    const std::vector<size_t> view = m_.view();
    size_t count = 0;
    for (uint64_t p = r0; p <= end_row; ++p) {
      for (uint64_t col = c0; col <= end_col; ++col) {
        const auto& source = grid[single ? 0 : p - r0];
        const size_t index = single ? 0 : col - c0;
        // Short rows are padded with empty text, which overwrites: pasting the rows a,b and c
        // clears the cell below b.
        const std::string value = index < source.size() ? source[index] : "";
        std::string& cell = m_.table.rows[m_.filter ? view[p] : p][col];
        count += cell != value;
        cell = value;
      }
    }
    // Puts the old table back for record() to save, while before holds the new one. If no cell
    // changed the old table stays, and rows added for the paste are discarded.
    std::swap(before, m_.table);
    if (count > 0) {
      m_.record();
      m_.table = std::move(before);
    }
    return count;
  }
  void set_filter() {
    if (pick(0, 2) == 0) {
      m_.filter.reset();
    } else {
      // The column may be one past the last, to cover a filter on a missing column.
      m_.filter = {pick(0, columns()), std::string(kTexts[pick(0, 2)])};
    }
    // Goes straight to the document instead of through a command, so the view has to be refreshed
    // by hand.
    h_.with([&](CsvDocument& document) {
      document.filters.clear();
      if (m_.filter) document.filters.push_back({m_.filter->first, FilterOp::Equals, m_.filter->second});
      document.refresh_view();
    });
  }
  void step(bool back) {
    const bool stepped = back ? m_.undo() : m_.redo();
    const char* name = back ? "undo" : "redo";
    if (stepped) {
      const Json result = h_.ok(name);
      EXPECT_EQ(result["total_rows"], rows());
      EXPECT_EQ(result["can_undo"], !m_.undo_stack.empty());
      EXPECT_EQ(result["can_redo"], !m_.redo_stack.empty());
    } else {
      EXPECT_EQ(h_.error(name), back ? "Nothing to undo" : "Nothing to redo");
    }
  }

  void check() {
    ASSERT_EQ(h_.headers(), m_.table.headers);
    ASSERT_EQ(h_.rows(), m_.table.rows);
    ASSERT_EQ(h_.undo_depth(), m_.undo_stack.size());
    ASSERT_LE(h_.undo_depth(), HISTORY_LIMIT);
    ASSERT_EQ(h_.redo_depth(), m_.redo_stack.size());
    h_.with([&](CsvDocument& document) {
      // Without a filter the document must hold no view at all, rather than one that lists all
      // rows.
      if (!m_.filter) {
        EXPECT_FALSE(document.view.has_value());
        return;
      }
      const std::vector<size_t> expected = m_.view();
      ASSERT_TRUE(document.view.has_value());
      EXPECT_EQ(std::vector<size_t>(document.view->begin(), document.view->end()), expected);
    });
  }

  // Stepping back k times and forward k times returns to the same table.
  void undo_then_redo() {
    // At most the depth of the stack, so each step finds a snapshot. An empty stack skips pick,
    // whose range 1 to 0 would be invalid.
    const size_t k = m_.undo_stack.empty() ? 0 : pick(1, m_.undo_stack.size());
    const Snapshot start = m_.table;
    for (size_t i = 0; i < k; ++i) step(true);
    for (size_t i = 0; i < k; ++i) step(false);
    ASSERT_EQ(m_.table, start);
    check();
  }

  // Seeded per session, so the seed named in a failure repeats the run under the same standard
  // library.
  std::mt19937_64 random_;
  CommandHarness h_;
  Model m_;
};

TEST(EditModel, RandomEditsUndosAndRedosMatchAPlainModel) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomSession session(seed);
    session.run(400);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace veldra
