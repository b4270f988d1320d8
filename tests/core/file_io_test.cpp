// Reading files from disk and saving without ever damaging the file being replaced.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "core/file_io.hpp"
#include "temp_dir.hpp"

namespace veldra {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test, protected TempDir {
 protected:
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
  ASSERT_TRUE(save_table_file(path("out.csv"), loaded->table, RowSelection{},
                              SaveOptions{loaded->has_bom, loaded->lf_line_endings})
                  .ok());
  EXPECT_EQ(read("out.csv"), text);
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

TEST_F(FileIoTest, SaveWritesOnlyTheSelectedRows) {
  Table table({"n"}, 3);
  for (size_t r = 0; r < 3; ++r) table.set_cell(r, 0, std::to_string(r));
  ASSERT_TRUE(save_table_file(path("some.csv"), table, RowSelection{false, {2, 0}}, SaveOptions{}).ok());
  EXPECT_EQ(read("some.csv"), "n\n2\n0\n");
}

TEST_F(FileIoTest, SaveKeepsPermissionsAndWritesThroughLinks) {
  write("target.csv", "old\n");
  ASSERT_EQ(::chmod(path("target.csv").c_str(), 0640), 0);
  fs::create_symlink("target.csv", path("link.csv"));

  ASSERT_TRUE(save_table_file(path("link.csv"), small_table(), RowSelection{}, SaveOptions{}).ok());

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
    Status saved = save_table_file(target, small_table(), RowSelection{}, SaveOptions{});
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
  Table big({"text"}, 2000);
  for (size_t r = 0; r < 2000; ++r) big.set_cell(r, 0, std::string(100, 'x'));

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Status saved = save_table_file(path("data.csv"), big, RowSelection{}, SaveOptions{});
    ::_exit(!saved.ok() && saved.error().rfind("IO error: ", 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save was not reported as an IO error";
  EXPECT_EQ(read("data.csv"), original);
  EXPECT_EQ(entries(), (std::vector<std::string>{"data.csv"}));
}

}  // namespace
}  // namespace veldra
