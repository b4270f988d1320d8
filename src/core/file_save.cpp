// Saving a table without ever damaging the file it replaces, and without leaving anything behind
// when the save fails, is cancelled or is killed.
#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "core/csv.hpp"
#include "core/file_io.hpp"
#include "core/parallel.hpp"
#include "core/posix_file.hpp"

namespace veldra {
namespace {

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

// A target path split into its folder (opened, to create in and to sync) and its name there.
struct Target {
  FileDescriptor directory;
  std::string name;
};

Result<Target> open_target(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return io_error(errno);
  return Target{std::move(fd), slash == std::string::npos ? path : path.substr(slash + 1)};
}

// A hidden name beside the target that nothing else uses.
std::string spare_name(const std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string spare = "." + name + ".";
  for (int i = 0; i < 8; ++i) spare.push_back(kLetters[random() % (sizeof kLetters - 1)]);
  return spare;
}

// What a save writes before it replaces the target. Where the filesystem allows, the file has no
// name until it is complete, so a crash at any moment leaves nothing; elsewhere it is a hidden
// file beside the target, removed again on every failure the process lives through.
class TemporaryFile {
 public:
  static Result<TemporaryFile> create(int directory, const std::string& target_name, mode_t mode) {
    TemporaryFile file(directory);
    file.fd_ = FileDescriptor(::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (file.fd_.get() >= 0) return file;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return io_error(errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
      file.name_ = spare_name(target_name);
      file.fd_ = FileDescriptor(::openat(directory, file.name_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
      if (file.fd_.get() >= 0) return file;
      if (errno != EEXIST) break;
    }
    file.name_.clear();
    return io_error(errno);
  }
  TemporaryFile(TemporaryFile&& other) noexcept
      : directory_(other.directory_), fd_(std::move(other.fd_)), name_(std::exchange(other.name_, {})) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile() {
    if (!name_.empty()) ::unlinkat(directory_, name_.c_str(), 0);
  }

  int fd() const { return fd_.get(); }

  // Syncs the complete file, names it if it has no name yet, and renames it over the target.
  Result<FileIdentity> replace(const std::string& target_name) {
    if (::fsync(fd_.get()) != 0) return io_error(errno);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return io_error(errno);
    if (name_.empty()) {
      VELDRA_TRY(give_name(target_name));
    }
    if (::close(fd_.release()) != 0) return io_error(errno);
    if (::renameat(directory_, name_.c_str(), directory_, target_name.c_str()) != 0) return io_error(errno);
    name_.clear();
    return identity_of(st);
  }

 private:
  explicit TemporaryFile(int directory) : directory_(directory) {}

  // Linking through the descriptor itself needs a privilege; the /proc path does not.
  Status give_name(const std::string& target_name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = spare_name(target_name);
      if (::linkat(fd_.get(), "", directory_, name.c_str(), AT_EMPTY_PATH) == 0 ||
          ::linkat(AT_FDCWD, self.c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = std::move(name);
        return Done{};
      }
      if (errno != EEXIST) return io_error(errno);
    }
    return io_error(EEXIST);
  }

  int directory_;
  FileDescriptor fd_;
  std::string name_;  // empty while the file has no name
};

// A file that exists keeps its permissions and, where the system allows it (only root may give a
// file away), its owner; the owner goes first because changing it clears set-id bits.
Status keep_owner_and_mode(int fd, const struct stat& existing) {
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM) return io_error(errno);
  if (::fchmod(fd, existing.st_mode & 07777) != 0) return io_error(errno);
  return Done{};
}

// write(fd) fills the temporary file, which then replaces the target; see save_table_file.
template <typename Write>
Result<FileIdentity> save_safely(const std::string& path, Write&& write) {
  const std::string target_path = resolve_links(path);
  struct stat existing {};
  const bool exists = ::stat(target_path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return io_error(EISDIR);
  if (exists && !S_ISREG(existing.st_mode)) return not_a_regular_file();

  Target target = VELDRA_TRY(open_target(target_path));
  // A new file gets the mode any new file gets (the kernel applies the umask).
  TemporaryFile file = VELDRA_TRY(TemporaryFile::create(target.directory.get(), target.name, exists ? 0600 : 0666));
  if (exists) VELDRA_TRY(keep_owner_and_mode(file.fd(), existing));
  VELDRA_TRY(write(file.fd()));
  const FileIdentity written = VELDRA_TRY(file.replace(target.name));
  // The rename is durable only once the folder itself is synced; some filesystems cannot sync a
  // folder (EINVAL) and need not.
  if (::fsync(target.directory.get()) != 0 && errno != EINVAL) return io_error(errno);
  return written;
}

constexpr size_t kChunk = 1 << 20;

// About kChunk bytes of a save, in order: rows formatted into the batch's own text, and rows still
// exactly as the file has them, left where they lie in the file's text (which must stay in place
// until the batch is written). Writing those from where they lie saves copying most of a file
// once more, however short the stretches between rows that are quoted or changed. A row alone
// (as after a sort) is copied all the same: it was just read and is at hand, and the system
// copies many small pieces more slowly than one.
class Batch {
 public:
  // Formatted rows go at the end of this text.
  std::string& text() {
    end_run();
    return text_;
  }
  void add_file_text(std::string_view file_text) {
    if (run_.data() + run_.size() == file_text.data()) {
      run_ = {run_.data(), run_.size() + file_text.size()};
      return;
    }
    end_run();
    run_ = file_text;
  }
  size_t size() const { return text_.size() + file_bytes_ + run_.size(); }
  // Calls use(bytes) for every piece in order.
  template <typename Use>
  void for_each_piece(Use&& use) {
    end_run();
    end_formatted();
    for (const Piece& piece : pieces_) {
      use(std::string_view(piece.file != nullptr ? piece.file : text_.data() + piece.at, piece.size));
    }
  }
  size_t piece_count() {
    end_run();
    end_formatted();
    return pieces_.size();
  }
  void clear() {
    text_.clear();
    pieces_.clear();
    run_ = {};
    formatted_from_ = 0;
    file_bytes_ = 0;
  }

 private:
  static constexpr size_t kShortestPiece = 256;

  // Bytes in the file's text, or (file == nullptr) at `at` in text_, which may still move.
  struct Piece {
    const char* file;
    size_t at;
    size_t size;
  };
  void end_formatted() {
    if (text_.size() == formatted_from_) return;
    pieces_.push_back({nullptr, formatted_from_, text_.size() - formatted_from_});
    formatted_from_ = text_.size();
  }
  void end_run() {
    if (run_.size() < kShortestPiece) {
      text_.append(run_);
    } else {
      end_formatted();
      pieces_.push_back({run_.data(), 0, run_.size()});
      file_bytes_ += run_.size();
    }
    run_ = {};
  }

  std::string text_;
  std::vector<Piece> pieces_;
  std::string_view run_;       // file text not yet in pieces_ or text_
  size_t formatted_from_ = 0;  // where the formatted text not yet in pieces_ begins
  size_t file_bytes_ = 0;
};

// Writes a batch at the file's current offset, its pieces up to IOV_MAX at a time.
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  Status write(Batch& batch) {
    slices_.clear();
    slices_.reserve(batch.piece_count());
    batch.for_each_piece([&](std::string_view bytes) {
      slices_.push_back({const_cast<char*>(bytes.data()), bytes.size()});
    });
    size_t first = 0;
    while (first < slices_.size()) {
      const int count = static_cast<int>(std::min<size_t>(slices_.size() - first, IOV_MAX));
      const ssize_t n = ::writev(fd_, slices_.data() + first, count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return io_error(errno);
      first = skip_written(first, static_cast<size_t>(n));
    }
    return Done{};
  }

 private:
  // The first slice not completely written once `written` bytes from slice `first` on are; a
  // slice written in part keeps only its rest.
  size_t skip_written(size_t first, size_t written) {
    while (first < slices_.size() && written >= slices_[first].iov_len) written -= slices_[first++].iov_len;
    if (written > 0) {
      slices_[first].iov_base = static_cast<char*>(slices_[first].iov_base) + written;
      slices_[first].iov_len -= written;
    }
    return first;
  }

  int fd_;
  std::vector<iovec> slices_;  // of the batch being written
};

// Collects the batches into one text.
struct TextSink {
  std::string& text;
  Status write(Batch& batch) {
    batch.for_each_piece([&](std::string_view bytes) { text.append(bytes); });
    return Done{};
  }
};

// Text that itself begins with U+FEFF gets the mark too: the next read would otherwise take that
// character for the mark and drop it.
void append_bom(std::string& out, ByteOrderMark bom, std::string_view text_start) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (bom == ByteOrderMark::Utf8 || text_start.starts_with(kMark)) out.append(kMark);
}

// Whether the file's own text after a row is exactly the line end a save writes there.
bool ends_as_written(std::string_view tail, LineEnding ending) {
  return ending == LineEnding::Lf ? tail.size() == 1 && tail[0] == '\n'
                                  : tail.size() == 2 && tail[0] == '\r' && tail[1] == '\n';
}

// Adds one row to the batch: where the file's text is what a save writes, that text as it lies;
// otherwise the row's writing form.
void add_row(Batch& batch, const Table& table, size_t row, LineEnding ending) {
  const std::optional<FileRowText> file_row = table.unquoted_file_row(row);
  if (file_row && ends_as_written(file_row->tail, ending) && csv_writes_file_text_as_is(*file_row)) {
    batch.add_file_text({file_row->text.data(), file_row->text.size() + file_row->tail.size()});
  } else if (!file_row || !append_csv_file_record(batch.text(), *file_row, ending)) {
    append_csv_record(batch.text(), RowView{table, row}, ending);
  }
}

// The rows of a save cut into stretches, taken in order by two threads that each format one into
// a batch of their own and write it once every stretch before it is written: formatting, the
// larger part of a save, runs on both cores, while the writes stay in order.
class Stretches {
 public:
  explicit Stretches(size_t rows) : rows_(rows) {}

  struct Stretch {
    size_t index;
    size_t begin;
    size_t end;
  };
  // The next stretch of about kChunk bytes (by the size of the rows before), none when all are
  // taken or the work has stopped. The first is taken also when there are no rows: it carries the
  // header row.
  std::optional<Stretch> take() {
    std::lock_guard lock(mutex_);
    if (stopped_ || (taken_ > 0 && next_row_ == rows_)) return std::nullopt;
    const Stretch stretch{taken_++, next_row_, std::min(rows_, next_row_ + rows_per_stretch_)};
    next_row_ = stretch.end;
    return stretch;
  }
  // Waits for the stretch's turn to be written; false when the work has stopped.
  bool wait_turn(const Stretch& stretch, size_t bytes) {
    std::unique_lock lock(mutex_);
    if (stretch.end > stretch.begin) {
      rows_per_stretch_ = std::max<size_t>(1, kChunk * (stretch.end - stretch.begin) / std::max<size_t>(bytes, 1));
    }
    turn_changed_.wait(lock, [&] { return stopped_ || written_ == stretch.index; });
    return !stopped_;
  }
  void written(const Stretch& stretch) {
    {
      std::lock_guard lock(mutex_);
      written_ = stretch.index + 1;
    }
    turn_changed_.notify_all();
  }
  // Stops both threads; the first failure is the one answered.
  void stop(Error error) {
    {
      std::lock_guard lock(mutex_);
      if (!stopped_) failure_ = std::move(error);
      stopped_ = true;
    }
    turn_changed_.notify_all();
  }
  Status outcome() {
    std::lock_guard lock(mutex_);
    return failure_ ? Status(*failure_) : Status(Done{});
  }

 private:
  static constexpr size_t kFirstStretchRows = 1024;

  std::mutex mutex_;
  std::condition_variable turn_changed_;
  const size_t rows_;
  size_t next_row_ = 0;
  size_t taken_ = 0;
  size_t written_ = 0;
  size_t rows_per_stretch_ = kFirstStretchRows;
  bool stopped_ = false;
  std::optional<Error> failure_;
};

// One of the two threads of a save: takes stretches until none are left, formats and writes each.
template <typename Sink>
void format_and_write(const Table& table, const RowSelection& rows, LineEnding ending, std::string_view header,
                      std::string_view task, Work& work, Sink& sink, Stretches& stretches) {
  Batch batch;
  const size_t count = rows.count(table);
  const auto row_at = [&](size_t k) { return rows.row(k); };
  while (const std::optional<Stretches::Stretch> stretch = stretches.take()) {
    if (work.cancelled()) return stretches.stop(cancelled_error());
    batch.clear();
    if (stretch->index == 0) batch.text().append(header);
    for (size_t i = stretch->begin; i < stretch->end; ++i) {
      // After a sort the rows lie scattered over the file's text; the save reads each row whole.
      read_ahead<16, 32>(table, i, stretch->end, row_at, [&](size_t row) { table.prefetch_row_text(row); });
      add_row(batch, table, rows.row(i), ending);
    }
    if (!stretches.wait_turn(*stretch, batch.size())) return;
    if (Status written = sink.write(batch); !written) return stretches.stop(std::move(written).take_error());
    if (!task.empty()) work.progress(task, stretch->end, count);  // in turn, so the counts only grow
    stretches.written(*stretch);
  }
}

// Writes `header` (the byte-order mark and header row), then the selected rows, to `sink`;
// checks for a cancel before each stretch and at the end, and reports `task` progress when
// there is one.
template <typename Sink>
Status write_rows(const Table& table, const RowSelection& rows, LineEnding ending, std::string_view header,
                  std::string_view task, Work& work, Sink& sink) {
  Stretches stretches(rows.count(table));
  const auto run = [&] {
    try {
      format_and_write(table, rows, ending, header, task, work, sink, stretches);
    } catch (...) {
      stretches.stop(Error{"stopped"});  // never answered: the exception goes on to the caller
      throw;
    }
  };
  run_side_by_side(run, run);
  VELDRA_TRY(stretches.outcome());
  if (work.cancelled()) return cancelled_error();
  return Done{};
}

}  // namespace

Result<std::string> table_text(const Table& table, const RowSelection& rows, LineEnding ending, Work& work) {
  std::string text;
  std::string header;
  append_csv_record(header, table.headers(), ending);
  TextSink sink{text};
  VELDRA_TRY(write_rows(table, rows, ending, header, {}, work, sink));
  return text;
}

Result<FileIdentity> save_table_file(const std::string& path, const Table& table, const RowSelection& rows,
                                     FileFormat format, Work& work) {
  return save_safely(path, [&](int fd) -> Status {
    std::string header_row;
    append_csv_record(header_row, table.headers(), format.line_ending);
    std::string header;
    append_bom(header, format.bom, header_row);
    header.append(header_row);
    FileSink sink(fd);
    return write_rows(table, rows, format.line_ending, header, "save", work, sink);
  });
}

Result<FileIdentity> save_text_file(const std::string& path, const TextToSave& save, std::string_view task,
                                    Work& work) {
  return save_safely(path, [&](int fd) {
    std::string bom;
    append_bom(bom, save.bom, save.text);
    if (Status s = write_all(fd, bom); !s) return s;
    const std::string_view text = save.text;
    for (size_t at = 0; at < text.size(); at += kChunk) {
      if (work.cancelled()) return Status(cancelled_error());
      if (Status s = write_all(fd, text.substr(at, kChunk)); !s) return s;
      const double share = static_cast<double>(std::min(at + kChunk, text.size())) / static_cast<double>(text.size());
      work.progress(task, static_cast<uint64_t>(share * static_cast<double>(save.units)), save.units);
    }
    return Status(Done{});
  });
}

DiskState disk_state(const std::string& path, const FileIdentity& known) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? DiskState::Missing : DiskState::Changed;
  return identity_of(st) == known ? DiskState::Unchanged : DiskState::Changed;
}

}  // namespace veldra
