#pragma once
// Rectangles of cells moved through the system clipboard as tab-separated text: the text a copy
// writes, the reading of pasted text, and the cut and paste changes with their history entries.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard_service.hpp"
#include "core/model.hpp"
#include "core/work.hpp"

namespace veldra {

// Inclusive bounds as the page sends them: rows are view positions, either order, any size.
struct RangeBounds {
  uint64_t start_row = 0;
  uint64_t end_row = 0;
  uint64_t start_col = 0;
  uint64_t end_col = 0;
};

// The cells a copy or cut covers: storage indices of its existing rows in view order, and its
// columns clamped to the table.
struct CellRange {
  std::vector<uint32_t> rows;
  size_t first_col = 0;
  size_t last_col = 0;
};

CellRange cell_range(const CsvDocument& document, const RangeBounds& bounds);

// One row and one column: the cell's text as it is. Otherwise one line per row, cells joined by
// TAB, lines by CR LF; a cell holding TAB, quote, CR or LF is quoted, and an empty line is "".
// Written on all cores; reports progress as "copy" and stops when the work is cancelled.
Result<SharedText> range_text(const Table& table, const CellRange& range, Work& work);

// Pasted text read into rows of cells: TAB between cells, CR LF, LF or CR between rows, empty
// lines skipped, quoted cells as written by range_text, a leading byte-order mark ignored.
class ClipboardRows {
 public:
  // Reports progress as "paste" and stops when the work is cancelled.
  static Result<ClipboardRows> read(std::string_view text, Work& work);

  size_t row_count() const { return row_ends_.size(); }
  size_t width() const { return width_; }  // the most cells of any row
  // Empty for a cell beyond the end of its row.
  std::string_view cell(size_t row, size_t index) const;

 private:
  ClipboardRows() = default;
  size_t read_cell(std::string_view text, size_t at);
  void end_row();

  std::string text_;               // every cell's text back to back
  std::vector<size_t> cell_ends_;  // per cell: its end in text_
  std::vector<size_t> row_ends_;   // per row: the end of its cells in cell_ends_
  size_t width_ = 0;
};

// Receives a cut's text before any cell is emptied; a failure leaves the cells as they were.
using TextTaker = std::function<Status(SharedText)>;

// Empties the range's non-empty cells as one history entry, after handing their text to `take`.
// Answers whether a cell was emptied. Cancelled work changes nothing.
Result<bool> cut_cells(CsvDocument& document, const RangeBounds& bounds, Work& work, const TextTaker& take);

struct PasteOutcome {
  size_t count = 0;  // cells changed
  uint64_t start_row = 0;
  uint64_t start_col = 0;
  uint64_t end_row = 0;
  uint64_t end_col = 0;
};

// Writes the pasted text at the selection: one value fills a larger selection, a block keeps its
// own size, appending rows below the last when no filter is active. Changed cells (and appended
// rows) are one history entry; when nothing changes, or the work is cancelled, nothing stays
// appended or recorded.
Result<PasteOutcome> paste_cells(CsvDocument& document, const RangeBounds& selection, std::string_view text,
                                 Work& work);

}  // namespace veldra
