#pragma once
// The one CSV dialect Veldra reads and writes: comma separator, double-quote quoting with doubled
// quotes inside, records ended by CR LF, LF or CR, empty lines skipped.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/mapped_array.hpp"
#include "core/result.hpp"
#include "core/table.hpp"

namespace veldra {

struct ParsedCsv {
  std::vector<std::string> headers;  // padded to the widest record
  BaseRows rows;                     // every further record, padded
  bool lf_line_endings = true;       // no CR LF pair anywhere in the text
};

// Bytes a caller must leave readable (any value) after the text handed to parse_csv.
inline constexpr size_t kCsvPadding = 64;

// Parses UTF-8 text held in `text` from byte `begin` to text.size(); the buffer must have at least
// kCsvPadding bytes of capacity beyond its size. The text is rewritten in place (quotes removed),
// and the rows keep it. Reading accepts any text; malformed quoting is kept literally. It fails
// only on records too large to index (more than 4 GiB in one record or 2^31 records).
Result<ParsedCsv> parse_csv(MappedArray<char> text, size_t begin = 0);

// Appends one record in the writing form: minimal quoting, trailing empty cells dropped, "" for
// a record that would otherwise be an empty line, then the terminator.
enum class LineEnding { Lf, CrLf };
template <typename Cells>
void append_csv_record(std::string& out, const Cells& cells, LineEnding ending);
void append_csv_field(std::string& out, std::string_view field);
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
