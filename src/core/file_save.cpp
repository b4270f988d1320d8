// Saving a table without ever damaging the file it replaces, and without leaving anything behind
// when the save fails, is cancelled or is killed.
#include <fcntl.h>
#include <limits.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "core/csv.hpp"
#include "core/file_io.hpp"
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

// Writes chunks on a thread of its own while the caller formats the next one: copying into the
// page cache and formatting each take about half of a save, so on two cores they overlap. Text
// that is already in its final form, such as unchanged rows of the file, is written from where it
// lies; it must stay in place until finish().
class ChunkWriter {
 public:
  explicit ChunkWriter(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~ChunkWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  // Hands `chunk` over to be written and gives back an empty buffer in its place; waits while
  // the chunk before is still waiting.
  Status write(std::string& chunk) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_full_ || error_number_ != 0; });
    if (error_number_ != 0) return io_error(error_number_);
    pending_.swap(chunk);
    chunk.clear();
    pending_full_ = true;
    lock.unlock();
    changed_.notify_all();
    return Done{};
  }
  Status write_in_place(std::string_view text) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_full_ || error_number_ != 0; });
    if (error_number_ != 0) return io_error(error_number_);
    pending_.clear();
    pending_in_place_ = text;
    pending_full_ = true;
    lock.unlock();
    changed_.notify_all();
    return Done{};
  }
  // Waits until everything handed over is written.
  Status finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (!pending_full_ && !writing_) || error_number_ != 0; });
    return error_number_ != 0 ? Status(io_error(error_number_)) : Status(Done{});
  }

 private:
  void run() {
    std::string writing;
    writing.reserve(kChunk + (kChunk >> 2));
    std::unique_lock lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return pending_full_ || stopping_; });
      if (stopping_ || error_number_ != 0) return;
      writing.swap(pending_);
      const std::string_view in_place = std::exchange(pending_in_place_, {});
      pending_full_ = false;
      writing_ = true;
      lock.unlock();
      changed_.notify_all();
      const int error_number = write_bytes(in_place.empty() ? std::string_view(writing) : in_place);
      writing.clear();
      lock.lock();
      writing_ = false;
      error_number_ = error_number;
      changed_.notify_all();
    }
  }
  // The system's error number, 0 when all was written; nothing here allocates.
  int write_bytes(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string pending_;
  std::string_view pending_in_place_;  // written instead of pending_ when not empty
  bool pending_full_ = false;
  bool writing_ = false;
  bool stopping_ = false;
  int error_number_ = 0;
  std::thread thread_;
};

// Text that itself begins with U+FEFF gets the mark too: the next read would otherwise take that
// character for the mark and drop it.
void append_bom(std::string& out, ByteOrderMark bom, std::string_view text_start) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (bom == ByteOrderMark::Utf8 || text_start.starts_with(kMark)) out.append(kMark);
}

// Rows still exactly as the file has them, each followed there by the very line end a save
// writes, lie back to back in the file's text; a run of them is that text, written from where it
// lies instead of being copied into a chunk first. Short runs are copied all the same: a write of
// its own costs more than the copy.
constexpr size_t kShortestRunInPlace = 1 << 16;
constexpr size_t kLongestRun = kChunk;  // cancel and progress are checked between runs, as between chunks

class FileTextRun {
 public:
  explicit FileTextRun(LineEnding ending) { append_csv_terminator(terminator_, ending); }
  bool empty() const { return text_.empty(); }
  bool full() const { return text_.size() >= kLongestRun; }
  // Adds the row when it continues the run; false when it does not, the run is then unchanged.
  bool extend(const std::optional<FileRowText>& row) {
    if (empty() || !fits(row) || text_.data() + text_.size() != row->text.data()) return false;
    text_ = {text_.data(), text_.size() + row->text.size() + row->tail.size()};
    return true;
  }
  // Starts a run of the row, the run being empty; false when the row cannot be in one.
  bool start(const std::optional<FileRowText>& row) {
    if (!fits(row)) return false;
    text_ = {row->text.data(), row->text.size() + row->tail.size()};
    return true;
  }
  // Hands the run on after `chunk`, as the chunk's end when it is short, and empties it.
  template <typename Sink>
  Status flush(std::string& chunk, Sink& sink) {
    const std::string_view text = std::exchange(text_, {});
    if (text.size() < kShortestRunInPlace) {
      chunk.append(text);
      return Done{};
    }
    if (!chunk.empty()) VELDRA_TRY(sink.write(chunk));
    return sink.write_in_place(text);
  }

 private:
  bool fits(const std::optional<FileRowText>& row) const {
    return row && row->tail == terminator_ && csv_writes_file_text_as_is(*row);
  }

  std::string terminator_;
  std::string_view text_;
};

// Formats the header row and the selected rows in chunks of about kChunk bytes and hands each to
// `sink.write`, and long runs of rows still as the file has them to `sink.write_in_place`; checks
// for a cancel once per chunk or run, and reports `task` progress when there is one.
template <typename Sink>
Status for_each_chunk(const Table& table, const RowSelection& rows, LineEnding ending, std::string& buffer,
                      std::string_view task, Work& work, Sink& sink) {
  buffer.reserve(kChunk + (kChunk >> 2));
  append_csv_record(buffer, table.headers(), ending);
  const size_t count = rows.count(table);
  FileTextRun run(ending);
  for (size_t i = 0; i < count; ++i) {
    const size_t row = rows.row(i);
    const std::optional<FileRowText> file_row = table.unquoted_file_row(row);
    const auto report = [&] {
      if (!task.empty()) work.progress(task, i + 1, count);
    };
    if (run.extend(file_row)) {
      if (!run.full()) continue;
      if (work.cancelled()) return cancelled_error();
      VELDRA_TRY(run.flush(buffer, sink));
      report();
      continue;
    }
    if (!run.empty()) VELDRA_TRY(run.flush(buffer, sink));
    if (!run.start(file_row) && (!file_row || !append_csv_file_record(buffer, *file_row, ending))) {
      append_csv_record(buffer, RowView{table, row}, ending);
    }
    if (buffer.size() >= kChunk) {
      if (work.cancelled()) return cancelled_error();
      VELDRA_TRY(sink.write(buffer));
      report();
    }
  }
  if (!run.empty()) VELDRA_TRY(run.flush(buffer, sink));
  if (work.cancelled()) return cancelled_error();
  return sink.write(buffer);
}

// Collects what for_each_chunk hands on into one text.
struct TextSink {
  std::string& text;
  Status write(std::string& chunk) {
    text.append(chunk);
    chunk.clear();
    return Done{};
  }
  Status write_in_place(std::string_view in_place) {
    text.append(in_place);
    return Done{};
  }
};

}  // namespace

Result<std::string> table_text(const Table& table, const RowSelection& rows, LineEnding ending, Work& work) {
  std::string text;
  std::string buffer;
  TextSink sink{text};
  VELDRA_TRY(for_each_chunk(table, rows, ending, buffer, {}, work, sink));
  return text;
}

Result<FileIdentity> save_table_file(const std::string& path, const Table& table, const RowSelection& rows,
                                     FileFormat format, Work& work) {
  return save_safely(path, [&](int fd) -> Status {
    ChunkWriter writer(fd);
    std::string buffer;
    std::string header;
    append_csv_record(header, table.headers(), format.line_ending);
    append_bom(buffer, format.bom, header);
    VELDRA_TRY(for_each_chunk(table, rows, format.line_ending, buffer, "save", work, writer));
    return writer.finish();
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
