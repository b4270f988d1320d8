/*
 * Checks how requests from the page's web view are answered out of a fixed list of built-in files.
 * find_page_asset looks a URI up in the list it is given and returns the entry or null, is_app_uri
 * tells whether a URI belongs to the app's own origin, and content_type_for picks the type from
 * the path's ending.
 */
#include <gtest/gtest.h>

#include "shell/page_assets.hpp"

namespace veldra::shell {
namespace {

const PageAsset kAssets[] = {
    {"/index.html", "<!doctype html>"},
    {"/assets/index-4f2a.js", "export {}"},
    {"/assets/index-9c1d.css", "body{}"},
};

struct RequestCase {
  const char* name;
  const char* uri;
  const char* served;  // the path of the asset answered, or null for 404
};

TEST(FindPageAsset, ServesOnlyExactPathsOfTheAppOrigin) {
  // The query and fragment are cut off and "/" becomes /index.html; beyond that the path is
  // compared as written. Nothing is decoded or normalised, so %69ndex.html and
  // assets/../index.html find nothing although both would resolve to a listed file.
  const RequestCase cases[] = {
      {"the root", "veldra://app/", "/index.html"},
      {"the page", "veldra://app/index.html", "/index.html"},
      {"a script", "veldra://app/assets/index-4f2a.js", "/assets/index-4f2a.js"},
      {"a query string", "veldra://app/assets/index-9c1d.css?v=2", "/assets/index-9c1d.css"},
      {"a fragment", "veldra://app/index.html#top", "/index.html"},
      {"an unknown file", "veldra://app/secret.txt", nullptr},
      {"a parent step", "veldra://app/../etc/passwd", nullptr},
      {"a parent step inside the list", "veldra://app/assets/../index.html", nullptr},
      {"encoded dots", "veldra://app/%2e%2e/index.html", nullptr},
      {"an encoded slash", "veldra://app/assets%2Findex-4f2a.js", nullptr},
      {"an encoded name", "veldra://app/%69ndex.html", nullptr},
      {"a doubled slash", "veldra://app//index.html", nullptr},
      {"another case", "veldra://app/INDEX.HTML", nullptr},
      {"a trailing slash", "veldra://app/index.html/", nullptr},
      {"a directory", "veldra://app/assets/", nullptr},
      {"another host", "veldra://evil/index.html", nullptr},
      {"a host that starts like ours", "veldra://app.evil/index.html", nullptr},
      {"user info", "veldra://app@evil/index.html", nullptr},
      {"a file URL", "file:///index.html", nullptr},
      {"the origin without a path", "veldra://app", nullptr},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PageAsset* asset = find_page_asset(kAssets, c.uri);
    if (c.served) {
      // ASSERT ends the test here on null, as the next line reads through the pointer.
      ASSERT_NE(asset, nullptr);
      EXPECT_EQ(asset->path, c.served);
    } else {
      EXPECT_EQ(asset, nullptr);
    }
  }
}

TEST(IsAppUri, AcceptsTheAppOriginAndNothingLikeIt) {
  EXPECT_TRUE(is_app_uri("veldra://app/index.html"));
  EXPECT_TRUE(is_app_uri("veldra://app/"));
  EXPECT_FALSE(is_app_uri("veldra://app"));
  EXPECT_FALSE(is_app_uri("veldra://app.evil/"));
  EXPECT_FALSE(is_app_uri("veldra://application/"));
  EXPECT_FALSE(is_app_uri("file:///tmp/a.csv"));
  EXPECT_FALSE(is_app_uri("https://app/"));
  EXPECT_FALSE(is_app_uri("about:blank"));
}

TEST(ContentTypeFor, NamesTheTypesTheWebViewNeeds) {
  // An unknown ending and no ending at all both give the general binary type. The script's type
  // matters most, since browsers refuse to run a module served under a type that is not
  // JavaScript.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-4f2a.js", "text/javascript"},
      {"/assets/index-9c1d.css", "text/css"},
      {"/icon.svg", "image/svg+xml"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/data.bin", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(content_type_for(path), type);
  }
}

}  // namespace
}  // namespace veldra::shell
