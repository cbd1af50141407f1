/*
 * Tests file serving against a real directory tree that is built before each fixture test and
 * removed after it. The tests go from the inside out: ResolveBelowRoot maps a request path to a
 * file under the root, ServeFile answers a Context from one file with validators, conditional
 * answers and ranges, and Static ties both to a router prefix. File contents are read back through
 * the descriptor held in the response. Content types by extension are checked separately, without
 * the tree.
 */
#include "http/static_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "http/file_range.h"
#include "http/mime_types.h"
#include "test_requests.h"

namespace http {
namespace {

namespace fs = std::filesystem;

// root/ holds a.txt ("0123456789"), app.JS, sub/b.css, an empty dir/, a link
// to a.txt and a link that leaves root for ../secret.txt.
class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep trees apart when tests run in parallel processes.
    base_ = fs::temp_directory_path() /
            ("http_static_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    root_ = base_ / "root";
    fs::create_directories(root_ / "sub");
    fs::create_directories(root_ / "dir");
    Write(root_ / "a.txt", "0123456789");
    Write(root_ / "app.JS", "x");
    Write(root_ / "sub" / "b.css", "b{}");
    Write(base_ / "secret.txt", "secret");
    // Relative link targets are resolved from the directory that holds the link. "a.txt" therefore
    // stays in root_, "../secret.txt" lands in base_, and "up" is base_ itself.
    fs::create_symlink("a.txt", root_ / "inner-link.txt");
    fs::create_symlink("../secret.txt", root_ / "escape.txt");
    fs::create_symlink("..", root_ / "up");
  }
  // remove_all deletes the links themselves and does not follow them.
  void TearDown() override { fs::remove_all(base_); }

  static void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
  }

  // Needs an answer that carries a file, as response_file() is dereferenced unchecked. It reads
  // just the selected range, so the text shows offset and length together.
  static std::string FileText(const Context& c) {
    const FileRange& file = *c.response_file();
    std::string text(file.length(), '\0');
    // pread leaves the descriptor's file position alone; a short read fails the expectation.
    EXPECT_EQ(::pread(file.fd(), text.data(), text.size(), file.offset()),
              ssize_t(text.size()));
    return text;
  }

  static Context Request(std::vector<Context::Header> headers = {}) {
    Context context;
    context.SetRequest("GET", "/", "/", "", "127.0.0.1");
    for (Context::Header& header : headers) {
      context.AddRequestHeader(header.name, header.value);
    }
    return context;
  }

  fs::path base_;
  fs::path root_;
};

TEST_F(StaticFilesTest, ResolvesOnlyInsideRoot) {
  struct Case {
    std::string relative;
    bool allowed;
  };
  // The links "/escape.txt" and "/up/secret.txt" contain no "..", so they are caught only if links
  // are followed before the result is compared with the root. The NUL case passes its length, 11,
  // explicitly: built from the bare literal, the string would end at the NUL and test plain
  // "/a.txt".
  const std::vector<Case> cases = {
      {"/a.txt", true},
      {"/sub/b.css", true},
      {"/./sub/./b.css", true},
      {"/inner-link.txt", true},
      {"/missing/file.png", true},  // inside root; serving then declines
      {"/../secret.txt", false},
      {"/sub/../../secret.txt", false},
      {"/sub/../a.txt", false},  // any ".." segment is refused
      {"/..", false},
      {"/sub\\..\\..\\secret.txt", false},
      {std::string("/a.txt\0.png", 11), false},
      {"/escape.txt", false},
      {"/up/secret.txt", false},
  };
  for (const Case& c : cases) {
    auto resolved = ResolveBelowRoot(root_, c.relative);
    EXPECT_EQ(resolved.has_value(), c.allowed) << c.relative;
  }
  // Compared with the canonical path because the result has its links resolved, and the temporary
  // directory may itself be reached through a link.
  EXPECT_EQ(ResolveBelowRoot(root_, "/a.txt"), fs::canonical(root_ / "a.txt"));
  // A root given with a trailing "/" is the same root.
  EXPECT_EQ(ResolveBelowRoot(root_ / "", "/sub/b.css"),
            fs::canonical(root_ / "sub" / "b.css"));
  // The target exists, but one level above this root, so it must be refused although it lies
  // inside root_.
  EXPECT_EQ(ResolveBelowRoot(root_ / "sub" / "", "/../a.txt"), std::nullopt);
  // The root itself resolves, and serving it declines as a directory.
  EXPECT_TRUE(ResolveBelowRoot(root_, "/").has_value());
}

TEST_F(StaticFilesTest, ServesWholeFileWithValidators) {
  Context c = Request();
  ASSERT_TRUE(ServeFile(c, root_ / "a.txt"));
  EXPECT_EQ(c.status(), 200);
  EXPECT_EQ(c.response_content_type(), "text/plain; charset=utf-8");
  EXPECT_EQ(FileText(c), "0123456789");
  EXPECT_EQ(ResponseHeader(c, "Accept-Ranges"), "bytes");
  // The W/ prefix marks a weak validator.
  EXPECT_TRUE(ResponseHeader(c, "ETag").starts_with("W/\"a-"));
  EXPECT_TRUE(ResponseHeader(c, "Last-Modified").ends_with(" GMT"));
}

TEST_F(StaticFilesTest, AnswersConditionalRequestsWithNotModified) {
  Context first = Request();
  ASSERT_TRUE(ServeFile(first, root_ / "a.txt"));
  std::string etag = ResponseHeader(first, "ETag");
  std::string last_modified = ResponseHeader(first, "Last-Modified");

  Context by_tag = Request({{"If-None-Match", etag}});
  ASSERT_TRUE(ServeFile(by_tag, root_ / "a.txt"));
  EXPECT_EQ(by_tag.status(), 304);
  // A 304 has no body, so no file is attached, yet the ETag is repeated.
  EXPECT_EQ(by_tag.response_file(), nullptr);
  EXPECT_EQ(ResponseHeader(by_tag, "ETag"), etag);

  Context by_date = Request({{"If-Modified-Since", last_modified}});
  ASSERT_TRUE(ServeFile(by_date, root_ / "a.txt"));
  EXPECT_EQ(by_date.status(), 304);

  // The date alone would give 304, as the case above shows. If-None-Match takes precedence, and
  // since its tag differs the file is sent in full.
  Context stale = Request(
      {{"If-None-Match", "W/\"other\""}, {"If-Modified-Since", last_modified}});
  ASSERT_TRUE(ServeFile(stale, root_ / "a.txt"));
  EXPECT_EQ(stale.status(), 200);
}

TEST_F(StaticFilesTest, ServesSingleRanges) {
  // Both ends of a range are inclusive, so 2-4 is three bytes.
  Context partial = Request({{"Range", "bytes=2-4"}});
  ASSERT_TRUE(ServeFile(partial, root_ / "a.txt"));
  EXPECT_EQ(partial.status(), 206);
  EXPECT_EQ(FileText(partial), "234");
  EXPECT_EQ(ResponseHeader(partial, "Content-Range"), "bytes 2-4/10");

  // A range without a start counts from the end: the last 3 of 10 bytes are offsets 7 to 9.
  Context suffix = Request({{"Range", "bytes=-3"}});
  ASSERT_TRUE(ServeFile(suffix, root_ / "a.txt"));
  EXPECT_EQ(FileText(suffix), "789");

  // The last valid offset is 9, so a start of 10 selects nothing. The 416 answer reports the size
  // in place of a range.
  Context unsatisfiable = Request({{"Range", "bytes=10-"}});
  ASSERT_TRUE(ServeFile(unsatisfiable, root_ / "a.txt"));
  EXPECT_EQ(unsatisfiable.status(), 416);
  EXPECT_EQ(ResponseHeader(unsatisfiable, "Content-Range"), "bytes */10");
  EXPECT_EQ(unsatisfiable.response_file(), nullptr);

  // A range meant for another version of the file gets the whole file.
  Context outdated = Request(
      {{"Range", "bytes=2-4"}, {"If-Range", "Sun, 06 Nov 1994 08:49:37 GMT"}});
  ASSERT_TRUE(ServeFile(outdated, root_ / "a.txt"));
  EXPECT_EQ(outdated.status(), 200);
  EXPECT_EQ(FileText(outdated), "0123456789");
}

// On false the Context must be left unanswered, so that the caller can still decide on the
// response.
TEST_F(StaticFilesTest, DeclinesDirectoriesAndMissingFiles) {
  Context directory = Request();
  EXPECT_FALSE(ServeFile(directory, root_ / "dir"));
  EXPECT_FALSE(directory.responded());
  Context missing = Request();
  EXPECT_FALSE(ServeFile(missing, root_ / "nope.png"));
  EXPECT_FALSE(missing.responded());
}

TEST_F(StaticFilesTest, StaticPrefixDeclinesOrRefuses) {
  Router router;
  Static(router, "/files", root_);
  Context found = ServeRequest(router, "GET", "/files/sub/b.css");
  EXPECT_EQ(found.status(), 200);
  EXPECT_EQ(found.response_content_type(), "text/css; charset=utf-8");
  EXPECT_EQ(ServeRequest(router, "HEAD", "/files/a.txt").status(), 200);
  // "/files/" resolves to the root itself, which is a directory and declines like "/files/dir".
  for (std::string path : {"/files/missing.png", "/files/dir", "/files/"}) {
    Context declined = ServeRequest(router, "GET", path);
    EXPECT_TRUE(declined.declined()) << path;
    EXPECT_EQ(declined.status(), 404) << path;
    EXPECT_EQ(declined.response_body(), "") << path;
  }
  Context traversal = ServeRequest(router, "GET", "/files/../secret.txt");
  EXPECT_EQ(traversal.status(), 404);
  // A refused path is a final 404 that does not count as declined, unlike the missing file above,
  // though the status is the same.
  EXPECT_FALSE(traversal.declined());
  EXPECT_EQ(traversal.response_file(), nullptr);
}

TEST(ContentTypeForFileTest, ByExtension) {
  EXPECT_EQ(ContentTypeForFile("/x/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(ContentTypeForFile("APP.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(ContentTypeForFile("a.woff2"), "font/woff2");
  EXPECT_EQ(ContentTypeForFile("photo.jpeg"), "image/jpeg");
  // Only the last extension counts, here ".gz", which falls back to the generic type. In the next
  // case the dot belongs to the directory, so the file has no extension at all.
  EXPECT_EQ(ContentTypeForFile("archive.tar.gz"), "application/octet-stream");
  EXPECT_EQ(ContentTypeForFile("dir.d/README"), "application/octet-stream");
}

}  // namespace
}  // namespace http
