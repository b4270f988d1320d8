// Reading files from disk and saving without ever damaging the file being replaced.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <tuple>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cancelled_work.hpp"
#include "core/csv.hpp"
#include "core/file_io.hpp"
#include "temp_dir.hpp"

namespace veldra {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test, protected TempDir {
 protected:
  // A table whose text runs to a few megabytes, so a save hands over several chunks.
  static Table big_table(size_t rows = 40000) {
    Table table({"text"}, rows);
    for (size_t r = 0; r < rows; ++r) table.set_cell(r, 0, std::string(100, static_cast<char>('a' + r % 26)));
    return table;
  }
  static Table small_table() {
    Table table({"a", "b"}, 1);
    table.set_cell(0, 0, "1");
    table.set_cell(0, 1, "x,y");
    return table;
  }

};

TEST_F(FileIoTest, RefusesWhatIsNotARegularFileAtOnce) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"missing file", path("missing.csv"), "IO error: No such file or directory"},
      {"directory", dir().string(), "IO error: Is a directory"},
      {"FIFO", path("fifo"), "IO error: Not a regular file"},
      {"device", "/dev/zero", "IO error: Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<LoadedTable> loaded = read_table_file(c.path);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), c.error);
  }
}

TEST_F(FileIoTest, ReadsAFileAndSavesItBackByteForByte) {
  const std::string text = "\xEF\xBB\xBFid,name\r\n1,\"a,b\"\r\n2,caf\xC3\xA9\r\n";
  write("in.csv", text);
  Result<LoadedTable> loaded = read_table_file(path("in.csv"));
  ASSERT_TRUE(loaded.ok());
  ASSERT_TRUE(save_table_file(path("out.csv"), loaded->table, RowSelection::all(), loaded->format).ok());
  EXPECT_EQ(read("out.csv"), text);
}

// A first header that begins with U+FEFF (after a UTF-16 mark, or after a UTF-8 mark in a file
// with two) survives a save and a read: the save writes the mark before it.
TEST_F(FileIoTest, AFirstHeaderBeginningWithFeffSurvivesASave) {
  for (const std::string& text : {std::string("\xFE\xFF\xFE\xFF\x00i\x00\n"), std::string("\xEF\xBB\xBF\xEF\xBB\xBFid\n\xC3\xA9\n")}) {
    write("in.csv", text);
    Result<LoadedTable> loaded = read_table_file(path("in.csv"));
    ASSERT_TRUE(loaded.ok());
    ASSERT_TRUE(loaded->table.headers().front().starts_with("\xEF\xBB\xBF"));
    ASSERT_TRUE(save_table_file(path("out.csv"), loaded->table, RowSelection::all(), loaded->format).ok());
    Result<LoadedTable> again = read_table_file(path("out.csv"));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->table.headers(), loaded->table.headers());
  }
}

// Files are parsed while they are read in chunks of megabytes: a character cut by a chunk's end
// is still UTF-8, and a file that is not UTF-8 far into it is decoded whole as windows-1252.
TEST_F(FileIoTest, DecodesLargeFilesAcrossReadingChunks) {
  std::string prefix = "h\n";
  while (prefix.size() < (9u << 20)) prefix += "0123456789abcdefghijklmnopqrstuvwxyz\n";
  for (size_t cut = (8u << 20) - 2; cut <= (8u << 20); ++cut) {
    SCOPED_TRACE(cut);
    std::string text = prefix.substr(0, cut - 1) + "\n\xE2\x82\xAC\n";  // the euro sign straddles the chunk end
    write("utf8.csv", text);
    Result<LoadedTable> loaded = read_table_file(path("utf8.csv"));
    ASSERT_TRUE(loaded.ok());
    const Table& table = loaded->table;
    EXPECT_EQ(table.cell(table.row_count() - 1, 0), "\xE2\x82\xAC");
  }
  write("latin.csv", prefix + "caf\xE9\n");
  Result<LoadedTable> latin = read_table_file(path("latin.csv"));
  ASSERT_TRUE(latin.ok());
  EXPECT_EQ(latin->table.cell(latin->table.row_count() - 1, 0), "caf\xC3\xA9");
  EXPECT_EQ(latin->table.cell(0, 0), "0123456789abcdefghijklmnopqrstuvwxyz");
}

// Rows still as the file has them are written from the file's text in long runs; whatever breaks
// a run (an edit, a new order, a row the writer writes otherwise) must leave the saved bytes what
// writing every row cell by cell gives.
TEST_F(FileIoTest, SavesRowsFromTheFilesTextExactlyAsWritingTheirCellsWould) {
  std::string lf = "a,b,c\n";
  for (int i = 0; i < 3000; ++i) {
    lf += std::to_string(i) + ",some text to make the runs long," + std::to_string(i * 7) + "\n";
    if (i % 500 == 17) lf += "trailing,empty,\n";          // written without its last comma
    if (i % 700 == 5) lf += "short\n";                      // padded, written as it was
    if (i % 900 == 9) lf += "x,\"quoted, field\",y\n";      // quoted: written cell by cell
    if (i % 1100 == 3) lf += "a \"quote\" inside,2,3\n";    // must be quoted when written
    if (i % 1300 == 1) lf += "\"\",,\n";                      // all empty
  }
  std::string crlf;
  for (const char c : lf) c == '\n' ? crlf += "\r\n" : crlf += c;
  // Every twentieth row quoted: far more stretches of file text between formatted rows than one
  // system call takes, over more than one chunk.
  std::string sparsely_quoted = "n,text\n";
  for (int i = 0; i < 60000; ++i) {
    const std::string n = std::to_string(i);
    sparsely_quoted += i % 20 == 0 ? n + ",\"quoted, " + n + "\"\n" : n + ",plain text\n";
  }
  std::string mixed = crlf;
  mixed.replace(mixed.find("\r\n", mixed.size() / 2), 2, "\n");  // one row ends otherwise
  struct Case {
    const char* name;
    std::string file;
    std::function<void(Table&)> change;
  };
  const Case cases[] = {
      {"LF file as read", lf, [](Table&) {}},
      {"CRLF file as read", "\xEF\xBB\xBF" + crlf, [](Table&) {}},
      {"a row ending otherwise than the file's style", mixed, [](Table&) {}},
      {"last row without a line end", lf.substr(0, lf.size() - 1), [](Table&) {}},
      {"every twentieth row quoted", sparsely_quoted, [](Table&) {}},
      {"every twentieth row quoted, rows in another order", sparsely_quoted, [](Table& t) {
         std::vector<uint32_t> order(t.row_count());
         for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>((i * 7919) % order.size());
         t.permute_rows(order);
       }},
      {"an edit in the middle", lf, [](Table& t) { t.set_cell(1500, 1, "edited"); }},
      {"rows deleted and duplicated", lf, [](Table& t) {
         t.remove_row(10);
         t.insert_row(2000, t.stored_row(5));
       }},
      {"rows in another order", lf, [](Table& t) {
         std::vector<uint32_t> order(t.row_count());
         for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i < 1000 ? 999 - i : i);
         t.permute_rows(order);
       }},
      {"a column moved", lf, [](Table& t) { t.move_column(2, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<LoadedTable> loaded = read_table_bytes(c.file);
    ASSERT_TRUE(loaded.ok());
    Table& table = loaded->table;
    c.change(table);
    const LineEnding ending = loaded->format.line_ending;
    std::string expected;
    append_csv_record(expected, table.headers(), ending);
    for (size_t r = 0; r < table.row_count(); ++r) append_csv_record(expected, RowView{table, r}, ending);
    const std::string bom = loaded->format.bom == ByteOrderMark::Utf8 ? "\xEF\xBB\xBF" : "";
    ASSERT_TRUE(save_table_file(path("out.csv"), table, RowSelection::all(), loaded->format).ok());
    EXPECT_EQ(read("out.csv"), bom + expected);
    Result<std::string> text = table_text(table, RowSelection::all(), ending);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, expected);
  }
}

TEST_F(FileIoTest, SaveWritesOnlyTheSelectedRows) {
  Table table({"n"}, 3);
  for (size_t r = 0; r < 3; ++r) table.set_cell(r, 0, std::to_string(r));
  const std::vector<uint32_t> rows = {2, 0};
  ASSERT_TRUE(save_table_file(path("some.csv"), table, RowSelection::only(rows), FileFormat{}).ok());
  EXPECT_EQ(read("some.csv"), "n\n2\n0\n");
}

TEST_F(FileIoTest, SaveKeepsPermissionsAndWritesThroughLinks) {
  write("target.csv", "old\n");
  ASSERT_EQ(::chmod(path("target.csv").c_str(), 0640), 0);
  fs::create_symlink("target.csv", path("link.csv"));

  ASSERT_TRUE(save_table_file(path("link.csv"), small_table(), RowSelection::all(), FileFormat{}).ok());

  EXPECT_TRUE(fs::is_symlink(path("link.csv")));
  EXPECT_EQ(read("target.csv"), "a,b\n1,\"x,y\"\n");
  struct stat st {};
  ASSERT_EQ(::stat(path("target.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), (std::vector<std::string>{"link.csv", "target.csv"}));
}

TEST_F(FileIoTest, SaveRefusesDirectoriesFifosAndMissingFolders) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir().string(), "IO error: Is a directory"},
      {path("fifo"), "IO error: Not a regular file"},
      {path("no/such/folder.csv"), "IO error: No such file or directory"},
  };
  for (const auto& [target, error] : cases) {
    SCOPED_TRACE(target);
    Result<FileIdentity> saved = save_table_file(target, small_table(), RowSelection::all(), FileFormat{});
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), error);
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"fifo"}));
}

// A write that fails halfway (here: the file size limit) must leave the old file untouched and
// no temporary file behind. Run in a child so the limit does not touch the test runner.
TEST_F(FileIoTest, FailedSaveLeavesTheOriginalFileIntact) {
  const std::string original = "precious,data\n1,2\n";
  write("data.csv", original);
  const Table big = big_table();
  // The write fails in the first chunk, or in a later one while the other thread formats or waits.
  for (const rlim_t bytes : {rlim_t{4096}, rlim_t{2} << 20}) {
    SCOPED_TRACE(bytes);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{bytes, bytes};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      Result<FileIdentity> saved = save_table_file(path("data.csv"), big, RowSelection::all(), FileFormat{});
      ::_exit(!saved.ok() && saved.error().rfind("IO error: ", 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was not reported as an IO error";
    EXPECT_EQ(read("data.csv"), original);
    EXPECT_EQ(entries(), (std::vector<std::string>{"data.csv"}));
  }
}

// A save killed while it writes (here by the file size limit, whose signal ends the process)
// must leave the old file and nothing else: the file being written has no name yet.
TEST_F(FileIoTest, KilledSaveLeavesNothingBehind) {
  const std::string original = "precious,data\n1,2\n";
  write("data.csv", original);
  const Table big = big_table(2000);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    (void)save_table_file(path("data.csv"), big, RowSelection::all(), FileFormat{});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not stopped by the size limit";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(read("data.csv"), original);
  EXPECT_EQ(entries(), (std::vector<std::string>{"data.csv"}));
}

// A save answers the identity of what it wrote; that is how a later change by another program is
// told apart from Veldra's own save.
TEST_F(FileIoTest, TellsWhetherTheFileOnDiskIsStillTheOneSaved) {
  Result<FileIdentity> saved = save_table_file(path("t.csv"), small_table(), RowSelection::all(), FileFormat{});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(disk_state(path("t.csv"), *saved), DiskState::Unchanged);
  Result<LoadedTable> loaded = read_table_file(path("t.csv"));
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->identity, *saved);

  struct Case {
    const char* name;
    std::function<void()> change;
    DiskState state;
  };
  const Case cases[] = {
      {"rewritten in place", [&] { write("t.csv", "a,b\n1,\"x,z\"\n"); }, DiskState::Changed},
      {"replaced by another file", [&] {
         write("other.csv", read("t.csv"));
         fs::rename(path("other.csv"), path("t.csv"));
       }, DiskState::Changed},
      {"removed", [&] { fs::remove(path("t.csv")); }, DiskState::Missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saved = save_table_file(path("t.csv"), small_table(), RowSelection::all(), FileFormat{});
    ASSERT_TRUE(saved.ok());
    c.change();
    EXPECT_EQ(disk_state(path("t.csv"), *saved), c.state);
  }
}

TEST_F(FileIoTest, CancelledSaveLeavesTheTargetAsItWasAndNothingElse) {
  write("data.csv", "old\n");
  write("text.csv", "old\n");
  CancelledWork cancelled;
  const std::string text(3 << 20, 'x');
  const std::pair<const char*, Result<FileIdentity>> cases[] = {
      {"table", save_table_file(path("data.csv"), big_table(), RowSelection::all(), FileFormat{}, cancelled.work)},
      {"text", save_text_file(path("text.csv"), {text, ByteOrderMark::None, 1}, "export", cancelled.work)},
  };
  for (const auto& [name, saved] : cases) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "cancelled");
  }
  EXPECT_EQ(read("data.csv"), "old\n");
  EXPECT_EQ(read("text.csv"), "old\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"data.csv", "text.csv"}));
}

TEST_F(FileIoTest, CancelledOpenAnswersCancelled) {
  write("in.csv", "a\n1\n");
  write("latin.csv", "a\ncaf\xE9\n");
  CancelledWork cancelled;
  for (const char* name : {"in.csv", "latin.csv"}) {
    SCOPED_TRACE(name);
    Result<LoadedTable> loaded = read_table_file(path(name), cancelled.work);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "cancelled");
  }
}

// Reports of one task, as a watcher of the Work receives them.
struct Reports {
  std::mutex mutex;
  std::vector<std::tuple<std::string, uint64_t, uint64_t>> seen;
  Work::ProgressSink sink() {
    return [this](std::string_view task, uint64_t done, uint64_t total) {
      std::lock_guard lock(mutex);
      seen.emplace_back(task, done, total);
    };
  }
};

// Progress is reported only for work that has run a while: the Work is started early enough that
// the first report of the operation goes out.
Work& long_running(Work& work) {
  std::this_thread::sleep_for(std::chrono::milliseconds(Work::kQuietMs + 20));
  return work;
}

TEST_F(FileIoTest, OpeningReportsBytesReadAndSavingRowsWritten) {
  const Table big = big_table();
  ASSERT_TRUE(save_table_file(path("big.csv"), big, RowSelection::all(), FileFormat{}).ok());
  const uint64_t file_size = fs::file_size(path("big.csv"));
  struct Case {
    const char* task;
    std::function<bool(Work&)> run;
    uint64_t total;
  };
  const Case cases[] = {
      {"open", [&](Work& work) { return read_table_file(path("big.csv"), work).ok(); }, file_size},
      {"save",
       [&](Work& work) { return save_table_file(path("copy.csv"), big, RowSelection::all(), FileFormat{}, work).ok(); },
       big.row_count()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task);
    std::atomic<uint64_t> never{0};
    Reports reports;
    Work work(1, &never, reports.sink());
    ASSERT_TRUE(c.run(long_running(work)));
    ASSERT_FALSE(reports.seen.empty());
    for (const auto& [task, done, total] : reports.seen) {
      EXPECT_EQ(task, c.task);
      EXPECT_EQ(total, c.total);
      EXPECT_GT(done, 0u);
      EXPECT_LE(done, total);
    }
  }
  EXPECT_EQ(read("copy.csv"), read("big.csv"));
}

}  // namespace
}  // namespace veldra
