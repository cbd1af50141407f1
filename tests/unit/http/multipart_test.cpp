/*
 * Checks the path of an upload: MultipartBoundary takes the boundary from the content type,
 * ParseMultipart splits the body into parts, and FormFileOf picks one uploaded file out of a
 * request. The local Parse and FilePart helpers keep the body tables short. A body with broken
 * structure fails as a whole, while a part whose disposition can't be used is kept without a name.
 */
#include "http/multipart.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace http {
namespace {

// Owns its strings and compares by value, so whole lists of parts can be checked with one
// EXPECT_EQ.
struct Part {
  std::string name;
  std::optional<std::string> filename;
  std::string content;
  friend bool operator==(const Part&, const Part&) = default;
};

// Copies the parts, so the result stays valid after a temporary body is gone. Failure stays apart
// from success without parts: nullopt means malformed, while a body with just the close delimiter
// gives an empty vector.
std::optional<std::vector<Part>> Parse(const std::string& body,
                                       const std::string& boundary = "XyZ") {
  auto parts = ParseMultipart(body, boundary);
  if (!parts) return std::nullopt;
  std::vector<Part> copies;
  for (const FormPart& part : *parts) {
    copies.push_back({part.name, part.filename, std::string(part.content)});
  }
  return copies;
}

// The second nl is the blank line that ends the headers. No line ending follows the content, so
// callers must add one before the next delimiter.
std::string FilePart(const std::string& disposition, const std::string& content,
                     const std::string& nl = "\r\n") {
  return "Content-Disposition: " + disposition + nl +
         "Content-Type: image/png" + nl + nl + content;
}

// Quotes allow blanks and backslash escapes in the boundary; an unquoted "a b" is refused. A
// missing, empty, unclosed or repeated boundary gives nullopt, and so does any type but form-data.
TEST(MultipartBoundaryTest, ComesFromAFormDataContentType) {
  struct Case {
    const char* content_type;
    std::optional<std::string> boundary;
  } cases[] = {
      {"multipart/form-data; boundary=XyZ", "XyZ"},
      {"Multipart/Form-Data;boundary=\"a b:c\"", "a b:c"},
      {"multipart/form-data; charset=utf-8; BOUNDARY=q1;", "q1"},
      {"multipart/form-data; boundary=\"esc\\\"aped\"", "esc\"aped"},
      {"multipart/mixed; boundary=XyZ", std::nullopt},
      {"application/json", std::nullopt},
      {"", std::nullopt},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=\"\"", std::nullopt},
      {"multipart/form-data; boundary=\"open", std::nullopt},
      {"multipart/form-data; boundary=a; boundary=b", std::nullopt},
      {"multipart/form-data; boundary", std::nullopt},
      {"multipart/form-data; boundary=a b", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MultipartBoundary(c.content_type), c.boundary) << c.content_type;
  }
  // 70 characters is the longest boundary accepted; 71 must fail.
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=" +
                              std::string(70, 'b')),
            std::string(70, 'b'));
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=" +
                              std::string(71, 'b')),
            std::nullopt);
}

TEST(ParseMultipartTest, WellFormedBodies) {
  // Both "--XyZ" sequences start a line but are followed by more text, so they must stay in the
  // content. The escape \x89 ends before "P", which is no hex digit.
  const std::string png = "\x89PNG\r\n\x1a\n--XyZ no delimiter\r\n--XyZX";
  struct Case {
    const char* what;
    std::string body;
    std::vector<Part> parts;
  } cases[] = {
      {"file and field",
       "--XyZ\r\n" +
           FilePart(R"(form-data; name="image"; filename="a.png")", png) +
           "\r\n--XyZ\r\nContent-Disposition: form-data; name=note\r\n\r\n"
           "hi\r\n--XyZ--\r\n",
       {{"image", "a.png", png}, {"note", std::nullopt, "hi"}}},
      {"preamble and epilogue",
       "ignored preamble\r\n--XyZ not yet\r\n--XyZ\r\n" +
           FilePart(R"(form-data; name="image"; filename="b.gif")", "GIF") +
           "\r\n--XyZ--\r\nepilogue --XyZ\r\n",
       {{"image", "b.gif", "GIF"}}},
      {"blanks after a delimiter",
       "--XyZ \t\r\n" +
           FilePart(R"(form-data; name="image"; filename="c")", "C") +
           "\r\n--XyZ--",
       {{"image", "c", "C"}}},
      {"line feeds only",
       "--XyZ\n" +
           FilePart("form-data; name=image; filename=d.png", "D\r\n", "\n") +
           "\n--XyZ--\n",
       {{"image", "d.png", "D\r\n"}}},
      {"empty content, with and without its line ending",
       "--XyZ\r\nContent-Disposition: form-data; name=a\r\n\r\n\r\n--XyZ\r\n"
       "Content-Disposition: form-data; name=b\r\n\r\n--XyZ--",
       {{"a", std::nullopt, ""}, {"b", std::nullopt, ""}}},
      {"windows path with unescaped backslashes, quote escaped",
       "--XyZ\r\n" +
           FilePart(
               R"(form-data; name="image"; filename="C:\my.v1\say \"hi\".png")",
               "x") +
           "\r\n--XyZ--",
       {{"image", R"(C:\my.v1\say "hi".png)", "x"}}},
      {"header names in any case, folded value, other disposition",
       "--XyZ\r\ncontent-DISPOSITION: form-data;\r\n name=\"image\";"
       " filename=\"e.png\"\r\n\r\nE\r\n--XyZ\r\nContent-Disposition: "
       "attachment; name=image; filename=f.png\r\n\r\nF\r\n--XyZ--",
       {{"image", "e.png", "E"}, {"", std::nullopt, "F"}}},
      {"part without headers",
       "--XyZ\r\n\r\nbare\r\n--XyZ--",
       {{"", std::nullopt, "bare"}}},
      {"close delimiter first", "--XyZ--\r\n", {}},
  };
  // The line ending before a delimiter belongs to the delimiter: in the case with line feeds only,
  // "D\r\n" followed by "\n--XyZ--" keeps its own "\r\n". In a quoted filename the backslash
  // escapes a quote but stays as it is before other characters, so "C:\my.v1" survives.
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.body), c.parts) << c.what;
  }
}

// One broken part or a missing close delimiter fails the whole body; the parts read before it are
// not returned.
TEST(ParseMultipartTest, MalformedBodiesFail) {
  const std::string part =
      FilePart("form-data; name=image; filename=a.png", "x");
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"empty", ""},
      {"no delimiter", "just text\r\n"},
      {"no close delimiter", "--XyZ\r\n" + part},
      {"truncated in the content", "--XyZ\r\n" + part + "\r\n--Xy"},
      {"truncated in the headers", "--XyZ\r\nContent-Disposition: form-da"},
      {"headers never end", "--XyZ\r\nContent-Disposition: form-data\r\n"},
      {"header without colon", "--XyZ\r\nbroken\r\n\r\nx\r\n--XyZ--"},
      {"header name with a blank", "--XyZ\r\nBad Name: x\r\n\r\nx\r\n--XyZ--"},
      {"continuation first", "--XyZ\r\n folded\r\n\r\nx\r\n--XyZ--"},
      {"longer boundary only", "--XyZW\r\n" + part + "\r\n--XyZW--"},
      {"delimiters that never end a line", "--XyZ\r\n\r\n" +
                                               [] {
                                                 // Each of the 10000 lines begins like a delimiter
                                                 // but goes on with "!", so all of them are content.
                                                 // The part is never closed, and parsing has to reach
                                                 // the end of the body and fail.
                                                 std::string near_misses;
                                                 for (int i = 0; i < 10000; ++i)
                                                   near_misses += "\r\n--XyZ!";
                                                 return near_misses;
                                               }()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.body), std::nullopt) << c.what;
  }
}

// A stray quote, a repeated name or an unquoted blank spoils the parameters but not the body: the
// part is still there, with an empty name.
TEST(ParseMultipartTest, DispositionParametersThatDoNotParseGiveNoName) {
  for (const char* disposition :
       {R"(form-data; name="image; filename="a.png")",
        R"(form-data; name="image"; name="other"; filename="a.png")",
        R"(form-data; name=im age; filename="a.png")"}) {
    auto parts =
        Parse("--XyZ\r\nContent-Disposition: " + std::string(disposition) +
              "\r\n\r\nx\r\n--XyZ--");
    // These two checks must abort the test, because the next line dereferences parts and reads its
    // first element.
    ASSERT_TRUE(parts) << disposition;
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ((*parts)[0].name, "") << disposition;
  }
}

// Four parts are passed over or left: "image" without a filename, "image" with an empty one, the
// other field "picture", and "two.png", which comes after the match.
TEST(FormFileOfTest, TakesTheFirstNamedFileOfTheField) {
  const std::string body =
      "--XyZ\r\n" + FilePart(R"(form-data; name="image")", "not a file") +
      "\r\n--XyZ\r\n" +
      FilePart(R"(form-data; name="image"; filename="")", "") +
      "\r\n--XyZ\r\n" +
      FilePart(R"(form-data; name="picture"; filename="p.png")", "P") +
      "\r\n--XyZ\r\n" +
      FilePart(R"(form-data; name="image"; filename="one.png")", "1") +
      "\r\n--XyZ\r\n" +
      FilePart(R"(form-data; name="image"; filename="two.png")", "2") +
      "\r\n--XyZ--\r\n";
  // Each call builds a new context around the same body, so the content type alone decides the
  // outcome.
  auto request = [&](const std::string& content_type) {
    Context c;
    c.SetRequest("POST", "/api/upload", "/api/upload", body, "127.0.0.1");
    c.AddRequestHeader("Content-Type", content_type);
    return c;
  };

  // The named context outlives file, so the checks below hold even if file refers to the request
  // body.
  Context form = request("multipart/form-data; boundary=XyZ");
  std::optional<FormFile> file = FormFileOf(form, "image");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filename, "one.png");
  EXPECT_EQ(file->content, "1");
  EXPECT_FALSE(FormFileOf(form, "missing"));
  EXPECT_FALSE(FormFileOf(request("text/plain"), "image"));
  EXPECT_FALSE(
      FormFileOf(request("multipart/form-data; boundary=Other"), "image"));
}

}  // namespace
}  // namespace http
