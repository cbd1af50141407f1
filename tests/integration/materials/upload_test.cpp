// Image uploads over HTTP and the files they leave under ./uploads.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "material_fixture.h"

namespace materialtest {
namespace {

namespace fs = std::filesystem;
using identitytest::Body;
using identitytest::IsFailure;

// Posts hand-built multipart bodies to the upload endpoint and checks the answer, the URL it
// returns and the file left on disk. FilePart and Form assemble the raw bytes, so tests can also
// send broken bodies, and Bytes makes content that can be recomputed for comparison. The fixture's
// helpers send the request, pull the URL out of the reply and locate the uploads directory under
// the server's working directory. Some tests delete or replace that directory, so they have to
// leave it usable for the next upload.
constexpr char kBoundary[] = "----wmsFormBoundary7MA4YWxkTrZu0gW";
constexpr char kChooseImage[] = "请选择要上传的图片";
// The limit is 5242880 bytes; a file of exactly that size is still accepted.
constexpr size_t kMaxSize = 5 * 1024 * 1024;

// Builds one part with its opening delimiter but without the closing one, so the result alone is
// an unfinished body until Form completes it.
std::string FilePart(const std::string& field, const std::string& filename,
                     const std::string& content) {
  return std::string("--") + kBoundary +
         "\r\nContent-Disposition: form-data; name=\"" + field +
         "\"; filename=\"" + filename +
         "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content +
         "\r\n";
}

std::string Form(const std::string& parts) {
  return parts + "--" + kBoundary + "--\r\n";
}

// Byte i is seed + 31 * i modulo 256, so seed 7 gives 7, 38, 69 and so on. As 31 is odd, all 256
// values occur before the pattern repeats, which puts zero bytes and line breaks into longer
// contents.
std::string Bytes(size_t size, char seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char(seed + i * 31);
  return bytes;
}

class UploadTest : public MaterialTest {
 protected:
  // The defaults describe a well-formed request by the administrator; tests override the content
  // type or token to break one thing at a time.
  static HttpResponse Upload(const std::string& body,
                             const std::string& content_type =
                                 std::string("multipart/form-data; boundary=") +
                                 kBoundary,
                             const std::string& token = admin()) {
    testsupport::HeaderList headers = identitytest::Bearer(token);
    headers.emplace_back("Content-Type", content_type);
    return testsupport::Request(port(), "POST", "/api/upload", headers, body);
  }
  static HttpResponse UploadFile(const std::string& filename,
                                 const std::string& content) {
    return Upload(Form(FilePart("image", filename, content)));
  }
  // The URL of a successful upload.
  static std::string UrlOf(const HttpResponse& response) {
    // A failed upload yields an empty string, which makes the caller's own checks fail instead of
    // throwing here. The size check pins the URL as the sole member of the data.
    json::value data = Data(response);
    if (!data.is_object() || !data.as_object().contains("url")) return "";
    EXPECT_EQ(data.as_object().size(), 1u);
    return std::string(data.at("url").as_string());
  }
  static fs::path Uploads() { return fs::path(workdir()) / "uploads"; }
};

TEST_F(UploadTest, StoresTheFileUnderAGeneratedNameAndServesIt) {
  const std::string content = Bytes(4096, 7);
  std::string url = UrlOf(UploadFile("PHOTO.JPG", content));
  // The client's name must be gone entirely, apart from its extension in lower case.
  EXPECT_TRUE(
      std::regex_match(url, std::regex(R"(/uploads/\d{19}_\d{1,4}\.jpg)")))
      << url;

  HttpResponse served = testsupport::Request(port(), "GET", url);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, content);
  // Both ends of an HTTP byte range are inclusive, so 100-199 is 100 bytes and matches substr(100,
  // 100).
  HttpResponse range =
      testsupport::Request(port(), "GET", url, {{"Range", "bytes=100-199"}});
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, content.substr(100, 100));

  // The URL's last part is also the file name on disk, so cutting off the "/uploads/" prefix gives
  // the path to open.
  std::ifstream stored(Uploads() / url.substr(std::string("/uploads/").size()),
                       std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), content);
}

TEST_F(UploadTest, ExtensionDecides) {
  struct Case {
    const char* filename;
    const char* extension;  // stored with; nullptr: refused
  } cases[] = {
      {"PHOTO.JPG", ".jpg"},
      {"a.jpeg", ".jpeg"},
      {"b.Png", ".png"},
      {"c.gif", ".gif"},
      {"d.BMP", ".bmp"},
      {"e.webp", ".webp"},
      {"C:\\Users\\li\\pictures\\f.png", ".png"},
      {"archive.png.exe", nullptr},
      {"image", nullptr},
      {"C:\\my.photos\\image", nullptr},
      {"dir.v1/photo", nullptr},
      {"photo.png.", nullptr},
      {"x.svg", nullptr},
  };
  // The content is the same five bytes in all cases, so the file name alone decides the outcome. A
  // dot in a directory part does not count as an extension, with either slash, and a trailing dot
  // leaves none.
  for (const Case& c : cases) {
    HttpResponse r = UploadFile(c.filename, "bytes");
    if (c.extension) {
      std::string url = UrlOf(r);
      EXPECT_TRUE(url.ends_with(c.extension)) << c.filename << " " << url;
    } else {
      EXPECT_TRUE(
          IsFailure(r, 400, "只支持 JPG、PNG、GIF、BMP、WEBP 格式的图片"))
          << c.filename;
    }
  }
}

TEST_F(UploadTest, SizeLimitIsExactlyFiveMebibytes) {
  // 5242880 bytes pass and 5242881 are refused, which pins the boundary to the byte.
  std::string url = UrlOf(UploadFile("big.png", Bytes(kMaxSize, 1)));
  EXPECT_EQ(testsupport::Request(port(), "GET", url).body.size(), kMaxSize);
  EXPECT_TRUE(IsFailure(UploadFile("big.png", Bytes(kMaxSize + 1, 1)), 400,
                        "图片大小不能超过5MB"));
  // The size is judged before the extension.
  EXPECT_TRUE(IsFailure(UploadFile("big.exe", Bytes(kMaxSize + 1, 1)), 400,
                        "图片大小不能超过5MB"));
}

TEST_F(UploadTest, NoReadableFileIsRefused) {
  const std::string image = FilePart("image", "a.png", "png");
  const std::string form_data =
      std::string("multipart/form-data; boundary=") + kBoundary;
  struct Case {
    const char* what;
    std::string body;
    std::string content_type;
  } cases[] = {
      {"another field", Form(FilePart("picture", "a.png", "png")), form_data},
      {"empty file name", Form(FilePart("image", "", "png")), form_data},
      {"no file name",
       Form(
           std::string("--") + kBoundary +
           "\r\nContent-Disposition: form-data; name=\"image\"\r\n\r\npng\r\n"),
       form_data},
      {"no close delimiter", image, form_data},
      {"cut short", Form(image).substr(0, image.size() / 2), form_data},
      {"another boundary", Form(image), "multipart/form-data; boundary=other"},
      {"no boundary", Form(image), "multipart/form-data"},
      {"not multipart", Form(image), "application/json"},
      {"empty body", "", form_data},
      {"garbage", std::string("\0\r\n--\r\n\r\n", 9), form_data},
  };
  // Whatever is wrong with the body, the client gets the same 400 and message as if no picture had
  // been chosen.
  for (const Case& c : cases) {
    EXPECT_TRUE(IsFailure(Upload(c.body, c.content_type), 400, kChooseImage))
        << c.what;
  }
}

TEST_F(UploadTest, CreatesTheDirectoryWhenMissing) {
  fs::remove_all(Uploads());
  std::string url = UrlOf(UploadFile("first.gif", "GIF89a"));
  EXPECT_TRUE(fs::is_directory(Uploads()));
  // The mask drops bits outside the nine permission bits; what remains must be 0755.
  EXPECT_EQ((fs::status(Uploads()).permissions() & fs::perms::all),
            fs::perms::owner_all | fs::perms::group_read |
                fs::perms::group_exec | fs::perms::others_read |
                fs::perms::others_exec);
  EXPECT_EQ(testsupport::Request(port(), "GET", url).body, "GIF89a");
}

TEST_F(UploadTest, UnusableDirectoryIsAServerError) {
  fs::remove_all(Uploads());
  // A plain file takes the directory's name, so the server can neither use nor create the
  // directory.
  testsupport::WriteFile(Uploads().string(), "a file, not a directory");
  HttpResponse r = UploadFile("a.png", "png");
  // The file is removed before the result is judged, so later uploads can create the directory
  // again.
  fs::remove(Uploads());
  EXPECT_TRUE(IsFailure(r, 500, "创建上传目录失败"));
}

TEST_F(UploadTest, ParallelUploadsKeepTheirOwnFiles) {
  constexpr int kUploads = 16;
  std::vector<std::string> urls(kUploads);
  std::vector<std::string> contents(kUploads);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kUploads; ++i) {
    // Both length and seed depend on i, so swapped or mixed files would show up in the comparison
    // below.
    contents[i] = Bytes(20000 + i, char(i));
    // The index is captured by value because the loop changes it while the threads run; the
    // vectors are already at full size and do not move.
    threads.emplace_back([&, i] {
      // Threads count themselves in and spin until all 16 are there, so the uploads start close
      // together.
      ++ready;
      while (ready < kUploads) std::this_thread::yield();
      urls[i] = UrlOf(UploadFile("same.png", contents[i]));
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(std::set<std::string>(urls.begin(), urls.end()).size(),
            size_t(kUploads));
  for (int i = 0; i < kUploads; ++i) {
    EXPECT_EQ(testsupport::Request(port(), "GET", urls[i]).body, contents[i]);
  }
  // Nothing half-written is left behind.
  for (const fs::directory_entry& entry : fs::directory_iterator(Uploads())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("."))
        << entry.path();
  }
}

TEST_F(UploadTest, NeedsASignedInUserButNoOrganization) {
  const std::string body = Form(FilePart("image", "a.png", "png"));
  const std::string form_data =
      std::string("multipart/form-data; boundary=") + kBoundary;
  // The request carries a token and names no organization. An ordinary member succeeds, while an
  // empty token gets 401.
  EXPECT_EQ(Upload(body, form_data, member()).status, 200);
  EXPECT_EQ(Upload(body, form_data, "").status, 401);
}

}  // namespace
}  // namespace materialtest
