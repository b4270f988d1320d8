// Reading a table file: UTF-8 files are parsed while a second thread reads them; anything else is
// read whole and decoded first.
#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "core/csv.hpp"
#include "core/encoding.hpp"
#include "core/file_io.hpp"
#include "core/posix_file.hpp"

namespace veldra {
namespace {

constexpr std::string_view kOpenTask = "open";

// An open regular file and what it was when opened.
struct OpenedFile {
  FileDescriptor fd;
  FileIdentity identity;
};

// Opens a path for reading without blocking, so a FIFO cannot hang the editor, and only when it
// names a regular file.
Result<OpenedFile> open_regular_file(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return io_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return io_error(errno);
  if (S_ISDIR(st.st_mode)) return io_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return not_a_regular_file();
  return OpenedFile{std::move(fd), identity_of(st)};
}

// The whole file, for the decoding path that needs all bytes before it starts.
Result<MappedArray<char>> read_whole_file(int fd, size_t expected, Work& work) {
  constexpr size_t kChunk = 8 << 20;
  MappedArray<char> bytes(expected + 1);
  size_t size = 0;
  while (true) {
    if (work.cancelled()) return cancelled_error();
    if (size == bytes.capacity()) bytes.reserve(bytes.capacity() * 2);
    const ssize_t got = read_some(fd, bytes.data() + size, std::min(kChunk, bytes.capacity() - size));
    if (got < 0) return io_error(errno);
    if (got == 0) break;
    size += static_cast<size_t>(got);
    work.progress(kOpenTask, std::min(size, expected), expected);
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
// starts over with the full decoding. A cancel stops the reading too, which ends the parse.
// Most of the reading thread's time goes to the kernel clearing the buffer's fresh pages, so a
// caller that has caught up clears pages at the buffer's far end instead of waiting, and the
// reading finds them ready.
class FileReader : public ArrivingText {
 public:
  enum class Outcome { Complete, NotUtf8, Failed, Cancelled };

  FileReader(int fd, char* buffer, size_t size, Work& work)
      : fd_(fd), buffer_(buffer), size_(size), work_(work), unprepared_end_(size), thread_([this] { run(); }) {}
  ~FileReader() override { thread_.join(); }

  bool abandoned() override {
    if (!work_.cancelled()) return false;
    wait_beyond(std::numeric_limits<size_t>::max());
    return true;
  }
  Progress wait_beyond(size_t have) override {
    std::unique_lock lock(mutex_);
    auto arrived = [&] { return available_ > have || complete_; };
    while (!arrived()) {
      if (!prepare_far_pages(lock)) arrived_.wait(lock, arrived);
    }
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
      if (work_.cancelled()) return finish(Outcome::Cancelled, checked, 0);
      const ssize_t got = read_some(fd_, buffer_ + read_to, std::min(kChunk, size_ - read_to));
      if (got <= 0) return finish(got < 0 ? Outcome::Failed : Outcome::NotUtf8, checked, got < 0 ? errno : 0);
      read_to += static_cast<size_t>(got);
      read_to_.store(read_to, std::memory_order_relaxed);
      const size_t safe = read_to == size_ ? read_to : complete_utf8_end(buffer_, checked, read_to);
      if (!is_valid_utf8(std::string_view(buffer_ + checked, safe - checked))) {
        return finish(Outcome::NotUtf8, checked, 0);
      }
      checked = safe;
      publish(checked);
      work_.progress(kOpenTask, read_to, size_);
    }
    // A file that grew while it was read is read again whole by the slower path.
    char probe;
    if (read_some(fd_, &probe, 1) != 0) return finish(Outcome::NotUtf8, checked, 0);
    finish(Outcome::Complete, checked, 0);
  }
  // Has the kernel set up one more piece of the buffer, the last one the reading has not reached,
  // without changing what is in it; false when there is none left. Called with `lock` held,
  // which it lets go of meanwhile.
  bool prepare_far_pages(std::unique_lock<std::mutex>& lock) {
    constexpr size_t kPiece = 4 << 20;  // a few huge pages: a short pause for a reply that arrives
    constexpr size_t kPage = 4096;      // the buffer starts on a page
    const size_t end = unprepared_end_ / kPage * kPage;
    const size_t reading = (read_to_.load(std::memory_order_relaxed) + kPage - 1) / kPage * kPage;
    const size_t begin = std::max(end >= kPiece ? end - kPiece : 0, reading);
    if (begin >= end) return false;
    lock.unlock();
    const bool prepared = madvise(buffer_ + begin, end - begin, MADV_POPULATE_WRITE) == 0;
    lock.lock();
    unprepared_end_ = prepared ? begin : 0;  // a kernel without it is not asked again
    return prepared;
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
  Work& work_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  size_t available_ = 0;
  bool complete_ = false;
  size_t unprepared_end_;  // the buffer from here on is set up
  std::atomic<size_t> read_to_{0};
  Outcome outcome_ = Outcome::Complete;
  int error_number_ = 0;
  std::thread thread_;
};

Result<LoadedTable> table_from(Result<ParsedCsv> parsed, ByteOrderMark bom) {
  ParsedCsv csv = VELDRA_TRY(std::move(parsed));
  const bool no_rows = csv.rows.row_count() == 0;
  Table table(std::move(csv.headers), std::move(csv.rows));
  if (no_rows) table.insert_row(0, {});
  return LoadedTable{std::move(table), FileFormat{bom, csv.line_ending}, FileIdentity{}};
}

// The full decoding rule (UTF-8, else UTF-16 by its mark, else windows-1252) on bytes in memory.
Result<LoadedTable> load(MappedArray<char> bytes) {
  Result<Decoding> decoded = decode_file_bytes(std::string_view(bytes.data(), bytes.size()));
  if (!decoded) return Error{"Encoding error: " + decoded.error()};
  const ByteOrderMark bom = decoded->has_bom ? ByteOrderMark::Utf8 : ByteOrderMark::None;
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
  return table_from(parse_csv(std::move(bytes), begin), bom);
}

// UTF-8 files, the common case, are parsed while they are read. The byte-order mark is the
// first thing looked at; a file that turns out not to be UTF-8 is read again for full decoding.
Result<LoadedTable> read_streaming(OpenedFile file, Work& work) {
  const size_t size = file.identity.size;
  MappedArray<char> buffer(size);
  char* bytes = buffer.data();
  FileReader reader(file.fd.get(), bytes, size, work);
  ArrivingText::Progress start{0, false};
  while (start.available < 3 && !start.complete) start = reader.wait_beyond(start.available);
  const bool has_bom = start.available >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0;
  Result<ParsedCsv> parsed = parse_csv(std::move(buffer), has_bom ? 3 : 0, &reader);
  // Also when the reading had ended before the parse gave up.
  if (work.cancelled()) return cancelled_error();
  int error_number = 0;
  switch (reader.outcome(error_number)) {
    case FileReader::Outcome::Failed:
      return io_error(error_number);
    case FileReader::Outcome::Cancelled:
      return cancelled_error();
    case FileReader::Outcome::NotUtf8: {
      if (::lseek(file.fd.get(), 0, SEEK_SET) != 0) return io_error(errno);
      return load(VELDRA_TRY(read_whole_file(file.fd.get(), size, work)));
    }
    case FileReader::Outcome::Complete:
      break;
  }
  return table_from(std::move(parsed), has_bom ? ByteOrderMark::Utf8 : ByteOrderMark::None);
}

}  // namespace

Result<LoadedTable> read_table_file(const std::string& path, Work& work) {
  OpenedFile file = VELDRA_TRY(open_regular_file(path));
  const FileIdentity identity = file.identity;
  LoadedTable loaded = VELDRA_TRY(read_streaming(std::move(file), work));
  loaded.identity = identity;
  return loaded;
}

Result<LoadedTable> read_table_bytes(std::string_view text) {
  MappedArray<char> bytes(text.size());
  bytes.resize(text.size());
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size());
  return load(std::move(bytes));
}

}  // namespace veldra
