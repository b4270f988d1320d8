#pragma once
// What the core keeps of the file a document was read from: the text form to write it back in,
// and which file on disk it was, to notice when another program changes it.
#include <cstdint>

namespace veldra {

enum class LineEnding { Lf, CrLf };
enum class ByteOrderMark { None, Utf8 };

// Files are always written as UTF-8; these two carry over from the file that was read.
struct FileFormat {
  ByteOrderMark bom = ByteOrderMark::None;
  LineEnding line_ending = LineEnding::Lf;
};

// A file as the system knows it. Another program that rewrites the file changes at least one of
// these (a replacement brings a new inode; an edit in place a new size or modification time).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace veldra
