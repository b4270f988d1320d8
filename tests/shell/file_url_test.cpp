/*
 * Checks how the program's arguments become files to open, from a single URL up to the whole
 * command line. path_from_file_url turns a local file URL into a path or refuses it.
 * read_start_request sorts arguments into one startup path and a list of file links, and
 * opens_file tells whether that left anything to open. read_command_line comes before it, picking
 * out the words that need no window and handing on the rest as a request. The wait before the
 * startup path is used is checked on its own.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shell/file_url.hpp"
#include "shell/start_request.hpp"

namespace veldra::shell {
namespace {

// No path means that the URL must be refused, not that it names an empty path.
struct UrlCase {
  const char* name;
  std::string url;
  std::optional<std::string> path;
};

TEST(PathFromFileUrl, ConvertsOnlyLocalFileUrls) {
  // A raw ? or # ends the path while %3F and %23 belong to the file's name, so the cut has to come
  // before decoding: a%23b%3F.csv gives a#b?.csv. The check for UTF-8 has to come after it, since
  // %FF%FE is plain ASCII until decoded, and %ED%A0%80 decodes to a surrogate, which UTF-8 does
  // not allow. The expected København is written as two literals because the b and e after \xB8
  // would otherwise be read as more hex digits.
  const UrlCase cases[] = {
      {"empty host", "file:///home/ann/data.csv", "/home/ann/data.csv"},
      {"localhost host", "file://localhost/tmp/a.csv", "/tmp/a.csv"},
      {"host written in capitals", "file://LocalHost/tmp/a.csv", "/tmp/a.csv"},
      {"scheme written in capitals", "FILE:///tmp/a.csv", "/tmp/a.csv"},
      {"percent-encoded space and non-ASCII", "file:///tmp/my%20data/K%C3%B8benhavn.csv",
       "/tmp/my data/K\xC3\xB8" "benhavn.csv"},
      {"raw UTF-8 left as it is", "file:///tmp/\xC3\xA9t\xC3\xA9.csv", "/tmp/\xC3\xA9t\xC3\xA9.csv"},
      {"encoded hash and question mark", "file:///tmp/a%23b%3F.csv", "/tmp/a#b?.csv"},
      {"a query left out", "file:///tmp/a.csv?x=1", "/tmp/a.csv"},
      {"a fragment left out", "file:///tmp/a.csv#top", "/tmp/a.csv"},
      {"lower-case escapes", "file:///tmp/%c3%a9.csv", "/tmp/\xC3\xA9.csv"},
      {"other host", "file://server/share/a.csv", std::nullopt},
      {"host without a path", "file://localhost", std::nullopt},
      {"relative path", "file:a.csv", std::nullopt},
      {"no authority", "file:/tmp/a.csv", std::nullopt},
      {"http URL", "http://example.com/a.csv", std::nullopt},
      {"custom scheme", "veldra://app/index.html", std::nullopt},
      {"plain path", "/tmp/a.csv", std::nullopt},
      {"empty text", "", std::nullopt},
      {"escape cut short at the end", "file:///tmp/a%2", std::nullopt},
      {"escape with a non-hex digit", "file:///tmp/a%zz.csv", std::nullopt},
      {"encoded NUL", "file:///tmp/a%00.csv", std::nullopt},
      {"bytes that are not UTF-8", "file:///tmp/%FF%FE.csv", std::nullopt},
      {"encoded lone surrogate", "file:///tmp/%ED%A0%80.csv", std::nullopt},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_from_file_url(c.url), c.path);
  }
}

// The path is neither made absolute nor cleaned up, so "../" and the space stay. The second plain
// argument ends up in neither field.
TEST(ReadStartRequest, TakesTheFirstArgumentVerbatimAsTheStartupPath) {
  const std::string args[] = {"../data/My File.csv", "second.csv"};
  const StartRequest request = read_start_request(args);
  EXPECT_EQ(request.startup_path, "../data/My File.csv");
  EXPECT_TRUE(request.file_links.empty());
}

TEST(ReadStartRequest, StartsWithNothingWithoutArguments) {
  const StartRequest request = read_start_request({});
  EXPECT_FALSE(request.startup_path);
  EXPECT_TRUE(request.file_links.empty());
}

// With a file URL first there is no startup path. The link to another host and the https URL are
// dropped; neither may fall back to being taken as a plain path, which the check of startup_path
// would show.
TEST(ReadStartRequest, TurnsFileUrlArgumentsIntoFileLinksInOrderSkippingInvalidOnes) {
  const std::string args[] = {"file:///tmp/b.csv", "file://elsewhere/x.csv", "FILE:///tmp/a%20b.csv",
                              "https://example.com/c.csv"};
  const StartRequest request = read_start_request(args);
  EXPECT_FALSE(request.startup_path);
  EXPECT_EQ(request.file_links, (std::vector<std::string>{"/tmp/b.csv", "/tmp/a b.csv"}));
}

// A plain first argument does not hide the links after it: both fields are filled from the same
// arguments.
TEST(ReadStartRequest, KeepsAStartupPathBeforeFileLinks) {
  const std::string args[] = {"plain.csv", "file:///tmp/linked.csv"};
  const StartRequest request = read_start_request(args);
  EXPECT_EQ(request.startup_path, "plain.csv");
  EXPECT_EQ(request.file_links, (std::vector<std::string>{"/tmp/linked.csv"}));
}

// The answer depends on what is left after reading, not on the number of arguments: a lone link to
// another machine is refused and so opens nothing.
TEST(OpensFile, TellsWhetherTheArgumentsNameAFileToOpen) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool opens;
  };
  const Case cases[] = {
      {"no arguments", {}, false},
      {"a path", {"data.csv"}, true},
      {"a file link", {"file:///tmp/a.csv"}, true},
      {"only a file link to another machine", {"file://elsewhere/a.csv"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opens_file(read_start_request(c.args)), c.opens);
  }
}

// The start-up's own time counts towards the start-up path's delay.
TEST(StartupPathWait, WaitsOnlyForWhatIsLeftOfTheDelaySinceTheProgramStarted) {
  using std::chrono::milliseconds;
  // Each pair is the time already spent and the wait still due. The whole delay is 800 ms, so 300
  // spent leaves 500. After 2500 the difference would be negative, and the wait must stop at zero.
  const std::pair<milliseconds, milliseconds> cases[] = {
      {milliseconds(0), milliseconds(800)},
      {milliseconds(300), milliseconds(500)},
      {milliseconds(800), milliseconds(0)},
      {milliseconds(2500), milliseconds(0)},
  };
  for (const auto& [elapsed, wait] : cases) {
    SCOPED_TRACE(elapsed.count());
    EXPECT_EQ(startup_path_wait(elapsed), wait);
  }
}

TEST(ReadCommandLine, TellsTheWordsThatNeedNoWindowFromPaths) {
  struct Case {
    std::vector<std::string> args;
    Launch launch;
    std::optional<std::string> startup_path;
  };
  // The special words count only as the first argument, so "data.csv --help" opens a window, while
  // "--version data.csv" prints the version and drops the path. A leading "--" is removed and
  // makes the next argument a path whatever it looks like. Unknown options such as -h and
  // --verbose are taken as paths.
  const Case cases[] = {
      {{"--help"}, Launch::Help, std::nullopt},
      {{"--version"}, Launch::Version, std::nullopt},
      {{"--version", "data.csv"}, Launch::Version, std::nullopt},
      {{"--", "--help"}, Launch::Window, "--help"},
      {{"./--help"}, Launch::Window, "./--help"},
      {{"--"}, Launch::Window, std::nullopt},
      {{"data.csv", "--help"}, Launch::Window, "data.csv"},
      {{"-h"}, Launch::Window, "-h"},
      {{"--verbose"}, Launch::Window, "--verbose"},
      {{}, Launch::Window, std::nullopt},
  };
  for (const Case& c : cases) {
    // front() on an empty vector is undefined, and one case has no arguments.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    const CommandLine line = read_command_line(c.args);
    EXPECT_EQ(line.launch, c.launch);
    EXPECT_EQ(line.request.startup_path, c.startup_path);
  }
}

}  // namespace
}  // namespace veldra::shell
