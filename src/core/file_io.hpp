#pragma once
// Reading a table file into a document's table, and saving a table without ever damaging the
// file it replaces.
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/table.hpp"

namespace veldra {

struct LoadedTable {
  Table table;
  bool has_bom = false;
  bool lf_line_endings = true;
};

// Reads, decodes and parses the file. Errors: "IO error: …", "Encoding error: …",
// "CSV parse error: …". Only regular files are read; a FIFO or device is refused, never waited on.
Result<LoadedTable> read_table_file(const std::string& path);

// Parses text already in memory as a table file's contents (decoding included).
Result<LoadedTable> read_table_bytes(std::string_view bytes);

struct SaveOptions {
  bool has_bom = false;
  bool lf_line_endings = true;
};

// Which rows of the table to write, in storage order; all of them when empty is false.
struct RowSelection {
  bool all = true;
  std::vector<uint32_t> rows;  // used when !all
};

// Writes the header row and the selected rows to `path`. The text goes to a temporary file in the
// target's directory which is synced and then renamed over the target, so a failure at any point
// leaves the previous file as it was. The target's permissions (and owner, where allowed) are
// kept, and a symbolic link is written through. Errors: "IO error: …".
Status save_table_file(const std::string& path, const Table& table, const RowSelection& rows,
                       SaveOptions options);

// Writes text already produced by table_text, as safely as save_table_file, with the UTF-8
// byte-order mark first when `has_bom` is set.
Status save_text_file(const std::string& path, std::string_view text, bool has_bom);

// The text save_table_file writes, without the byte-order mark; for tests and small exports.
std::string table_text(const Table& table, const RowSelection& rows, bool lf_line_endings);

}  // namespace veldra
