// File names of paths, and local paths from file URLs.
#include <gtest/gtest.h>

#include "core/paths.hpp"

namespace veldra {
namespace {

// Slash and backslash both separate, and trailing separators and "." components are skipped. Where
// no ordinary name is left at the end, as in "/" or "/home/..", the whole path comes back instead.
TEST(FileNameOf, TakesTheLastOrdinaryComponent) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/ana/sales.csv", "sales.csv"},
      {"C:\\data\\sales.csv", "sales.csv"},
      {"C:\\data\\", "data"},
      {"/home/ana/", "ana"},
      {"relative.csv", "relative.csv"},
      {"dir/./file.csv/.", "file.csv"},
      {"C:\\", "C:\\"},
      {"/", "/"},
      {"/home/..", "/home/.."},
      {"", ""},
      {"/tmp/caf\xE9.csv", "/tmp/caf\xE9.csv"},  // not UTF-8: the whole path
  };
  for (const auto& [path, name] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(file_name_of(path), name);
  }
}

// The scheme matches in either case, the host must be empty or localhost, and the query and
// fragment are cut off. Escapes are decoded, but one that is cut short, not hexadecimal or a NUL
// gives no path.
TEST(FileUrlToPath, AcceptsOnlyLocalFileUrls) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"file:///home/ana/data.csv", "/home/ana/data.csv"},
      {"file://localhost/tmp/a%20b.csv", "/tmp/a b.csv"},
      {"FILE:///tmp/x.csv", "/tmp/x.csv"},
      {"file:///tmp/caf%C3%A9.csv", "/tmp/caf\xC3\xA9.csv"},
      {"file:///tmp/q.csv?x=1#frag", "/tmp/q.csv"},
      {"file://server/share/x.csv", std::nullopt},
      {"https://example.com/x.csv", std::nullopt},
      {"file:///tmp/bad%2", std::nullopt},
      {"file:///tmp/bad%zz", std::nullopt},
      {"file:///tmp/nul%00", std::nullopt},
      {"/tmp/x.csv", std::nullopt},
  };
  for (const auto& [url, path] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(file_url_to_path(url), path);
  }
}

TEST(PathFromChoice, RejectsPathsThatAreNotUnicode) {
  using Kind = DialogChoice::Kind;
  EXPECT_EQ(path_from_choice({Kind::Path, "/tmp/a.csv"}).value(), "/tmp/a.csv");
  // The byte 0xFF never occurs in UTF-8, so the path is refused as it stands.
  EXPECT_EQ(path_from_choice({Kind::Path, "/tmp/\xFF.csv"}).error(), "Invalid path");
  EXPECT_EQ(path_from_choice({Kind::Url, "file:///tmp/a.csv"}).value(), "/tmp/a.csv");
  // The escape is well formed, but it decodes to that same byte; URL failures share one message,
  // whatever the cause.
  EXPECT_EQ(path_from_choice({Kind::Url, "file:///tmp/%FF.csv"}).error(), "Cannot convert URL to path");
  EXPECT_EQ(path_from_choice({Kind::Url, "sftp://host/a.csv"}).error(), "Cannot convert URL to path");
}

}  // namespace
}  // namespace veldra
