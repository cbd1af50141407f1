/*
 * Checks how a request target is split into a decoded path and a raw query, and how ParseQuery
 * then decodes that query into the pairs a Context looks up.
 */
#include "http/request_target.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "http/context.h"

namespace http {
namespace {

// A plus stays a plus in the path. Dots are decoded but not resolved, so "/web/%2e%2e/x" gives
// "/web/../x" and users of the path must expect "..".
TEST(ParseRequestTargetTest, DecodesPathAndKeepsQueryRaw) {
  struct Case {
    std::string target;
    bool valid;
    std::string path, query;
  };
  const std::vector<Case> cases = {
      {"/api/materials?limit=5", true, "/api/materials", "limit=5"},
      {"/a%20b/c+d", true, "/a b/c+d", ""},
      {"/web/%2e%2e/x", true, "/web/../x", ""},
      {"/?", true, "/", ""},
      {"http://example.com/x?y=1", true, "/x", "y=1"},
      {"http://example.com", true, "/", ""},
      {"web+app.v2://example.com/x", true, "/x", ""},
      // Text before "://" that is no scheme, with a "?" in it.
      {"x/?q=1://h//", false, "", ""},
      {"1http://example.com/x", false, "", ""},
      {"/bad%zz", false, "", ""},
      {"/bad%2", false, "", ""},
      {"relative", false, "", ""},
      {"*", false, "", ""},
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    auto parsed = ParseRequestTarget(c.target);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.target;
    if (!parsed) continue;
    EXPECT_EQ(parsed->path, c.path) << c.target;
    EXPECT_EQ(parsed->query, c.query) << c.target;
  }
}

// Pairs are split before decoding, so "%26" becomes an "&" inside the value of name. A key without
// "=" is present with an empty value, while a pair with a bad escape is absent.
TEST(ParseQueryTest, PlusIsSpaceFirstValueWinsBadPairsSkipped) {
  Context context;
  context.SetQuery(
      ParseQuery("limit=%2B7&offset=+3&name=a+b%26c&limit=9&bad=%zz&&flag&"
                 "empty="));
  EXPECT_EQ(context.Query("limit"), "+7");
  EXPECT_EQ(context.Query("offset"), " 3");
  EXPECT_EQ(context.Query("name"), "a b&c");
  EXPECT_EQ(context.Query("flag"), "");
  EXPECT_EQ(context.Query("empty"), "");
  EXPECT_EQ(context.Query("bad"), std::nullopt);
  EXPECT_EQ(context.Query("missing"), std::nullopt);
}

}  // namespace
}  // namespace http
