#include "core/file_io.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/csv.hpp"
#include "core/encoding.hpp"

namespace veldra {
namespace {

Error io_error(int error_number) { return Error{std::string("IO error: ") + std::strerror(error_number)}; }
Error not_a_regular_file() { return Error{"IO error: Not a regular file"}; }

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The whole file, in a buffer with room for the parser's padding. Opened without blocking so a
// FIFO cannot hang the editor, and read only when it is a regular file.
Result<MappedArray<char>> read_whole_file(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return io_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return io_error(errno);
  if (S_ISDIR(st.st_mode)) return io_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return not_a_regular_file();

  MappedArray<char> bytes(static_cast<size_t>(st.st_size) + kCsvPadding);
  size_t size = 0;
  while (true) {
    if (bytes.capacity() - size < kCsvPadding + 1) bytes.reserve(bytes.capacity() * 2);
    const size_t room = bytes.capacity() - size - kCsvPadding;
    const ssize_t got = ::read(fd.get(), bytes.data() + size, std::min<size_t>(room, size_t{1} << 30));
    if (got < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  bytes.resize(size);
  return bytes;
}

Result<LoadedTable> load(MappedArray<char> bytes) {
  Result<Decoding> decoded = decode_file_bytes(std::string_view(bytes.data(), bytes.size()));
  if (!decoded) return Error{"Encoding error: " + decoded.error()};
  const bool has_bom = decoded->has_bom;
  size_t begin = 0;
  if (decoded->converted) {
    const std::string& text = *decoded->converted;
    MappedArray<char> converted(text.size() + kCsvPadding);
    converted.resize(text.size());
    std::memcpy(converted.data(), text.data(), text.size());
    bytes = std::move(converted);
  } else {
    begin = static_cast<size_t>(decoded->utf8_body.data() - bytes.data());
  }
  Result<ParsedCsv> parsed = parse_csv(std::move(bytes), begin);
  if (!parsed) return std::move(parsed).take_error();
  ParsedCsv& csv = parsed.value();
  const bool no_rows = csv.rows.row_count() == 0;
  Table table(std::move(csv.headers), std::move(csv.rows));
  if (no_rows) table.insert_row(0, {});
  return LoadedTable{std::move(table), has_bom, csv.lf_line_endings};
}

// Follows symbolic links so the save replaces the file a link points to, not the link.
std::string resolve_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return path;
    std::string next(target, static_cast<size_t>(n));
    if (next.empty() || next[0] != '/') {
      const size_t slash = path.rfind('/');
      next = (slash == std::string::npos ? std::string{} : path.substr(0, slash + 1)) + next;
    }
    path = std::move(next);
  }
  return path;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Done{};
}

// Streams the table's text through a buffer of a few megabytes rather than building the whole
// text first: a gigabyte of fresh memory costs more than writing it.
template <typename Sink>
Status for_each_chunk(const Table& table, const RowSelection& rows, bool lf_line_endings, Sink&& sink) {
  const LineEnding ending = lf_line_endings ? LineEnding::Lf : LineEnding::CrLf;
  constexpr size_t kChunk = 4 << 20;
  std::string buffer;
  buffer.reserve(kChunk + (kChunk >> 2));
  append_csv_record(buffer, table.headers(), ending);
  const size_t count = rows.all ? table.row_count() : rows.rows.size();
  for (size_t i = 0; i < count; ++i) {
    append_csv_record(buffer, RowView{table, rows.all ? i : rows.rows[i]}, ending);
    if (buffer.size() >= kChunk) {
      if (Status s = sink(std::string_view(buffer)); !s) return s;
      buffer.clear();
    }
  }
  return sink(std::string_view(buffer));
}

Status write_bom(int fd, bool has_bom) { return has_bom ? write_all(fd, "\xEF\xBB\xBF") : Status(Done{}); }

Status write_table(int fd, const Table& table, const RowSelection& rows, SaveOptions options) {
  if (Status s = write_bom(fd, options.has_bom); !s) return s;
  return for_each_chunk(table, rows, options.lf_line_endings,
                        [fd](std::string_view chunk) { return write_all(fd, chunk); });
}

// write(fd) fills a temporary file in the target's directory, which is then synced and renamed
// over the target, so a failure at any point leaves the previous file as it was.
template <typename Write>
Status save_safely(const std::string& path, Write&& write) {
  const std::string target = resolve_links(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return io_error(EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) return not_a_regular_file();

  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string directory = directory_of(target);
  std::string temporary = directory + "/." + name + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return io_error(errno);

  if (exists) {
    ::fchmod(fd.get(), existing.st_mode & 07777);
    (void)!::fchown(fd.get(), existing.st_uid, existing.st_gid);  // only root may give files away
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd.get(), 0666 & ~mask);
  }

  Status written = write(fd.get());
  if (written && ::fsync(fd.get()) != 0) written = io_error(errno);
  if (written && ::close(fd.release()) != 0) written = io_error(errno);
  if (written && ::rename(temporary.c_str(), target.c_str()) != 0) written = io_error(errno);
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  // The rename is durable only once the directory itself is synced.
  FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return Done{};
}

}  // namespace

Result<LoadedTable> read_table_file(const std::string& path) {
  Result<MappedArray<char>> bytes = read_whole_file(path);
  if (!bytes) return std::move(bytes).take_error();
  return load(std::move(bytes).value());
}

Result<LoadedTable> read_table_bytes(std::string_view text) {
  MappedArray<char> bytes(text.size() + kCsvPadding);
  bytes.resize(text.size());
  std::memcpy(bytes.data(), text.data(), text.size());
  return load(std::move(bytes));
}

std::string table_text(const Table& table, const RowSelection& rows, bool lf_line_endings) {
  std::string text;
  (void)for_each_chunk(table, rows, lf_line_endings, [&text](std::string_view chunk) {
    text.append(chunk);
    return Status(Done{});
  });
  return text;
}

Status save_table_file(const std::string& path, const Table& table, const RowSelection& rows,
                       SaveOptions options) {
  return save_safely(path, [&](int fd) { return write_table(fd, table, rows, options); });
}

Status save_text_file(const std::string& path, std::string_view text, bool has_bom) {
  return save_safely(path, [&](int fd) {
    Status bom = write_bom(fd, has_bom);
    return bom ? write_all(fd, text) : bom;
  });
}

}  // namespace veldra
