#pragma once
// The one CSV dialect Veldra reads and writes: comma separator, double-quote quoting with doubled
// quotes inside, records ended by CR LF, LF or CR, empty lines skipped.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/disk_file.hpp"
#include "core/mapped_array.hpp"
#include "core/result.hpp"
#include "core/table.hpp"

namespace veldra {

struct ParsedCsv {
  std::vector<std::string> headers;  // padded to the widest record
  BaseRows rows;                     // every further record, padded
  LineEnding line_ending = LineEnding::Lf;  // CrLf when a CR LF pair occurs anywhere in the text
};

// Text that is still being written into the parser's buffer by another thread.
class ArrivingText {
 public:
  struct Progress {
    size_t available;  // bytes from the buffer's start that are in place
    bool complete;     // no more will come
  };
  virtual ~ArrivingText() = default;
  // Blocks until more than `have` bytes are in place or no more will come.
  virtual Progress wait_beyond(size_t have) = 0;
  // True once nobody wants the result any more (the user stopped the open), and then only
  // after the writing has stopped: the parse ends without going through the text that has
  // already arrived, and may free the buffer.
  virtual bool abandoned() { return false; }
};

// Parses UTF-8 text held in `text` from byte `begin`. Without `arriving`, the text is
// text.size() bytes; with it, the text arrives while parsing runs, and the buffer's capacity must
// already cover all of it. The text is rewritten in place (quotes removed), and
// the rows keep it. Reading accepts any text; malformed quoting is kept literally. It fails only
// on records too large to index (more than 4 GiB in one record or 2^31 records).
Result<ParsedCsv> parse_csv(MappedArray<char> text, size_t begin = 0, ArrivingText* arriving = nullptr);

// Appends one record in the writing form: minimal quoting, trailing empty cells dropped, "" for
// a record that would otherwise be an empty line, then the terminator.
template <typename Cells>
void append_csv_record(std::string& out, const Cells& cells, LineEnding ending);
void append_csv_field(std::string& out, std::string_view field);
// The same for a row that is still the file's own unquoted text, copied whole; false (nothing
// appended) when the text holds a quote character, which only the per-cell form can write.
bool append_csv_file_record(std::string& out, const FileRowText& row, LineEnding ending);
// Whether append_csv_file_record writes the row's text as it is.
bool csv_writes_file_text_as_is(const FileRowText& row);
void append_csv_terminator(std::string& out, LineEnding ending);

// How many cells of a record are written: up to the last non-empty one, but two when all of at
// least two cells are empty (so the record keeps a comma and is not read back as an empty line).
template <typename Cells>
size_t csv_written_count(const Cells& cells) {
  size_t k = cells.size();
  while (k > 0 && std::string_view(cells[k - 1]).empty()) --k;
  if (k == 0 && cells.size() >= 2) k = 2;
  return k;
}

template <typename Cells>
void append_csv_record(std::string& out, const Cells& cells, LineEnding ending) {
  const size_t k = csv_written_count(cells);
  for (size_t i = 0; i < k; ++i) {
    if (i > 0) out.push_back(',');
    append_csv_field(out, cells[i]);
  }
  if (k == 0) out.append("\"\"");
  append_csv_terminator(out, ending);
}

}  // namespace veldra
