#include "core/file_io.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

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
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens a path for reading without blocking, so a FIFO cannot hang the editor, and only when it
// names a regular file.
Status open_regular_file(const std::string& path, FileDescriptor& fd, size_t& size) {
  fd = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return io_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return io_error(errno);
  if (S_ISDIR(st.st_mode)) return io_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return not_a_regular_file();
  size = static_cast<size_t>(st.st_size);
  return Done{};
}

ssize_t read_some(int fd, char* into, size_t room) {
  while (true) {
    const ssize_t got = ::read(fd, into, std::min<size_t>(room, size_t{1} << 30));
    if (got >= 0 || errno != EINTR) return got;
  }
}

// The whole file, for the decoding path that needs all bytes before it starts.
Result<MappedArray<char>> read_whole_file(const std::string& path) {
  FileDescriptor fd(-1);
  size_t expected = 0;
  if (Status opened = open_regular_file(path, fd, expected); !opened) return std::move(opened).take_error();
  MappedArray<char> bytes(expected + 1);
  size_t size = 0;
  while (true) {
    if (size == bytes.capacity()) bytes.reserve(bytes.capacity() * 2);
    const ssize_t got = read_some(fd.get(), bytes.data() + size, bytes.capacity() - size);
    if (got < 0) return io_error(errno);
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  bytes.resize(size);
  return bytes;
}

// Where the last complete UTF-8 sequence in [from, to) ends: a sequence cut off by the end of
// what has been read so far is left for the next check.
size_t complete_utf8_end(const char* bytes, size_t from, size_t to) {
  for (size_t i = to; i > from && to - i < 4; --i) {
    const auto lead = static_cast<unsigned char>(bytes[i - 1]);
    if ((lead & 0xC0) == 0x80) continue;  // a continuation byte: keep looking for its lead
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return i - 1 + length > to ? i - 1 : to;
  }
  return to;
}

// Reads a file into a buffer on a thread of its own while the caller parses what has arrived:
// on these machines filling fresh memory costs as much as parsing it, so the two overlap. Bytes
// are handed on only once checked to be UTF-8; anything else stops the reading, and the caller
// starts over with the full decoding.
class FileReader : public ArrivingText {
 public:
  enum class Outcome { Complete, NotUtf8, Failed };

  FileReader(int fd, char* buffer, size_t size) : fd_(fd), buffer_(buffer), size_(size), thread_([this] { run(); }) {}
  ~FileReader() override { thread_.join(); }

  Progress wait_beyond(size_t have) override {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return available_ > have || complete_; });
    return {available_, complete_};
  }
  // Waits for the reading to end and tells how it ended.
  Outcome outcome(int& error_number) {
    wait_beyond(std::numeric_limits<size_t>::max());
    error_number = error_number_;
    return outcome_;
  }

 private:
  void run() {
    constexpr size_t kChunk = 8 << 20;
    size_t read_to = 0;
    size_t checked = 0;
    while (read_to < size_) {
      const ssize_t got = read_some(fd_, buffer_ + read_to, std::min(kChunk, size_ - read_to));
      if (got <= 0) return finish(got < 0 ? Outcome::Failed : Outcome::NotUtf8, checked, got < 0 ? errno : 0);
      read_to += static_cast<size_t>(got);
      const size_t safe = read_to == size_ ? read_to : complete_utf8_end(buffer_, checked, read_to);
      if (!is_valid_utf8(std::string_view(buffer_ + checked, safe - checked))) {
        return finish(Outcome::NotUtf8, checked, 0);
      }
      checked = safe;
      publish(checked);
    }
    // A file that grew while it was read is read again whole by the slower path.
    char probe;
    if (read_some(fd_, &probe, 1) != 0) return finish(Outcome::NotUtf8, checked, 0);
    finish(Outcome::Complete, checked, 0);
  }
  void publish(size_t available) {
    {
      std::lock_guard lock(mutex_);
      available_ = available;
    }
    arrived_.notify_all();
  }
  void finish(Outcome outcome, size_t available, int error_number) {
    {
      std::lock_guard lock(mutex_);
      outcome_ = outcome;
      error_number_ = error_number;
      available_ = available;
      complete_ = true;
    }
    arrived_.notify_all();
  }

  int fd_;
  char* buffer_;
  size_t size_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  size_t available_ = 0;
  bool complete_ = false;
  Outcome outcome_ = Outcome::Complete;
  int error_number_ = 0;
  std::thread thread_;
};

Result<LoadedTable> table_from(Result<ParsedCsv> parsed, bool has_bom) {
  if (!parsed) return std::move(parsed).take_error();
  ParsedCsv& csv = parsed.value();
  const bool no_rows = csv.rows.row_count() == 0;
  Table table(std::move(csv.headers), std::move(csv.rows));
  if (no_rows) table.insert_row(0, {});
  return LoadedTable{std::move(table), has_bom, csv.lf_line_endings};
}

// The full decoding rule (UTF-8, else UTF-16 by its mark, else windows-1252) on bytes in memory.
Result<LoadedTable> load(MappedArray<char> bytes) {
  Result<Decoding> decoded = decode_file_bytes(std::string_view(bytes.data(), bytes.size()));
  if (!decoded) return Error{"Encoding error: " + decoded.error()};
  const bool has_bom = decoded->has_bom;
  size_t begin = 0;
  if (decoded->converted) {
    const std::string& text = *decoded->converted;
    MappedArray<char> converted(text.size());
    converted.resize(text.size());
    if (!text.empty()) std::memcpy(converted.data(), text.data(), text.size());
    bytes = std::move(converted);
  } else {
    begin = static_cast<size_t>(decoded->utf8_body.data() - bytes.data());
  }
  return table_from(parse_csv(std::move(bytes), begin), has_bom);
}

// UTF-8 files, the common case, are parsed while they are read. The byte-order mark is the
// first thing looked at; a file that turns out not to be UTF-8 is read again for full decoding.
Result<LoadedTable> read_streaming(const std::string& path) {
  FileDescriptor fd(-1);
  size_t size = 0;
  if (Status opened = open_regular_file(path, fd, size); !opened) return std::move(opened).take_error();
  MappedArray<char> buffer(size);
  char* bytes = buffer.data();
  FileReader reader(fd.get(), bytes, size);
  ArrivingText::Progress start{0, false};
  while (start.available < 3 && !start.complete) start = reader.wait_beyond(start.available);
  const bool has_bom = start.available >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0;
  Result<ParsedCsv> parsed = parse_csv(std::move(buffer), has_bom ? 3 : 0, &reader);
  int error_number = 0;
  switch (reader.outcome(error_number)) {
    case FileReader::Outcome::Failed:
      return io_error(error_number);
    case FileReader::Outcome::NotUtf8: {
      Result<MappedArray<char>> whole = read_whole_file(path);
      if (!whole) return std::move(whole).take_error();
      return load(std::move(whole).value());
    }
    case FileReader::Outcome::Complete:
      break;
  }
  return table_from(std::move(parsed), has_bom);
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
    const size_t row = rows.all ? i : rows.rows[i];
    const std::optional<FileRowText> file_row = table.unquoted_file_row(row);
    if (!file_row || !append_csv_file_record(buffer, *file_row, ending)) append_csv_record(buffer, RowView{table, row}, ending);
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

Result<LoadedTable> read_table_file(const std::string& path) { return read_streaming(path); }

Result<LoadedTable> read_table_bytes(std::string_view text) {
  MappedArray<char> bytes(text.size());
  bytes.resize(text.size());
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size());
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
