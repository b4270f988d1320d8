#pragma once
// Reading a table file into a document's table (file_read.cpp), and saving a table without ever
// damaging the file it replaces (file_save.cpp).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/disk_file.hpp"
#include "core/result.hpp"
#include "core/table.hpp"
#include "core/work.hpp"

namespace veldra {

struct LoadedTable {
  Table table;
  FileFormat format;
  FileIdentity identity;  // of the file as it was read; zero for bytes given in memory
};

// Reads, decodes and parses the file, reporting "open" progress in bytes read. Errors: "IO error:
// …", "Encoding error: …", "CSV parse error: …", "cancelled". Only regular files are read; a FIFO
// or device is refused, never waited on.
Result<LoadedTable> read_table_file(const std::string& path, Work& work = unwatched_work());

// Parses text already in memory as a table file's contents (decoding included).
Result<LoadedTable> read_table_bytes(std::string_view bytes);

// Which rows of the table to write: all of them in storage order, or the listed storage indices
// in the listed order.
class RowSelection {
 public:
  static RowSelection all() { return RowSelection({}, true); }
  static RowSelection only(std::span<const uint32_t> rows) { return RowSelection(rows, false); }

  size_t count(const Table& table) const { return everything_ ? table.row_count() : listed_.size(); }
  size_t row(size_t i) const { return everything_ ? i : listed_[i]; }

 private:
  RowSelection(std::span<const uint32_t> listed, bool everything) : listed_(listed), everything_(everything) {}
  std::span<const uint32_t> listed_;
  bool everything_;
};

// Writes the header row and the selected rows to `path`, reporting "save" progress in rows
// written, and answers the identity of the written file. The text goes to a file in the target's
// directory that has no name until it is complete and synced; it is then renamed over the target,
// so a failure, a cancel or a crash at any point leaves the previous file as it was and nothing
// else behind. The target's permissions (and owner, where allowed) are kept, and a symbolic link
// is written through. Errors: "IO error: …", "cancelled".
Result<FileIdentity> save_table_file(const std::string& path, const Table& table, const RowSelection& rows,
                                     FileFormat format, Work& work = unwatched_work());

// Writes text already produced by table_text, as safely as save_table_file, reporting `task`
// progress as the share of `units` (the rows the text holds) written.
struct TextToSave {
  std::string_view text;
  ByteOrderMark bom = ByteOrderMark::None;
  size_t units = 0;
};
Result<FileIdentity> save_text_file(const std::string& path, const TextToSave& save, std::string_view task,
                                    Work& work = unwatched_work());

// The text save_table_file writes, without the byte-order mark; reports no progress, as it is only
// the preparation of a write. Errors: "cancelled" only.
Result<std::string> table_text(const Table& table, const RowSelection& rows, LineEnding ending,
                               Work& work = unwatched_work());

// Whether the file at `path` is still the one last read or saved.
enum class DiskState { Unchanged, Changed, Missing };
DiskState disk_state(const std::string& path, const FileIdentity& known);

}  // namespace veldra
