/*
 * Checks the exact text of the JSON envelope that the response helpers write: code, message and
 * data, in that order. Each helper is called on a fresh context, and its answer is read back from
 * there. Success answers carry code 0 whatever their HTTP status, while failures repeat the status
 * as the code. The paging flag is also checked on its own, through HasMore.
 */
#include "response/response.h"

#include <gtest/gtest.h>

#include <boost/describe/class.hpp>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kJson = "application/json; charset=utf-8";

struct Unit {
  int64_t ID = 0;
  std::string Name;
};
// The description gives the serializer the member names; the answers show ID and Name as the
// lower-case keys id and name.
BOOST_DESCRIBE_STRUCT(Unit, (), (ID, Name))

TEST(ResponseTest, SuccessAnswersWrapTheData) {
  http::Context c;
  response::Success(c, Unit{1, "箱"});
  EXPECT_EQ(c.status(), 200);
  EXPECT_EQ(c.response_content_type(), kJson);
  EXPECT_EQ(c.response_body(),
            R"({"code":0,"message":"success","data":{"id":1,"name":"箱"}})");

  http::Context created;
  // An empty vector is written as [], unlike the null of an answer without data.
  response::Created(created, "Inbound order created successfully",
                    std::vector<int64_t>{});
  EXPECT_EQ(created.status(), 201);
  EXPECT_EQ(created.response_body(),
            R"({"code":0,"message":"Inbound order created successfully",)"
            R"("data":[]})");

  http::Context with_message;
  response::SuccessWithMessage(with_message, "Logged out <ok>");
  EXPECT_EQ(with_message.status(), 200);
  EXPECT_EQ(with_message.response_body(),
            R"({"code":0,"message":"Logged out \u003cok\u003e","data":null})");
}

TEST(ResponseTest, FailureAnswersCarryTheStatusAsCodeAndNullData) {
  struct Case {
    std::function<void(http::Context&)> answer;
    int status;
    // Holds the message as it stands inside the JSON string, so the quotes in the Error 1064 case
    // are already escaped here.
    std::string message;
  };
  const Case cases[] = {
      {[](auto& c) { response::BadRequest(c, "invalid id"); }, 400,
       "invalid id"},
      {[](auto& c) { response::Unauthorized(c, "token expired"); }, 401,
       "token expired"},
      {[](auto& c) { response::Forbidden(c, "当前公司不可访问"); }, 403,
       "当前公司不可访问"},
      {[](auto& c) { response::NotFound(c, "Material not found"); }, 404,
       "Material not found"},
      {[](auto& c) { response::InternalError(c, "Error 1064: \"x\""); }, 500,
       R"(Error 1064: \"x\")"},
      {[](auto& c) { response::Error(c, 429, "too many attempts"); }, 429,
       "too many attempts"},
  };
  for (const Case& test : cases) {
    http::Context c;
    test.answer(c);
    EXPECT_EQ(c.status(), test.status);
    EXPECT_EQ(c.response_content_type(), kJson);
    EXPECT_EQ(c.response_body(), "{\"code\":" + std::to_string(test.status) +
                                     ",\"message\":\"" + test.message +
                                     "\",\"data\":null}");
  }
}

TEST(ResponseTest, PaginatedSuccessReportsWhetherMoreRowsFollow) {
  http::Context c;
  // This page ends at row 20 + 20 = 40 of 45, so more follow.
  response::PaginatedSuccess(c, std::vector<Unit>{{3, "kg"}}, 20, 20, 45);
  EXPECT_EQ(c.status(), 200);
  EXPECT_EQ(c.response_body(),
            R"({"code":0,"message":"success","data":{"items":[{"id":3,)"
            R"("name":"kg"}],"limit":20,"offset":20,"total":45,)"
            R"("has_more":true}})");

  http::Context empty;
  response::PaginatedSuccess(empty, std::vector<Unit>{}, 20, 0, 0);
  EXPECT_EQ(empty.response_body(),
            R"({"code":0,"message":"success","data":{"items":[],"limit":20,)"
            R"("offset":0,"total":0,"has_more":false}})");
}

// More rows follow when offset + limit is below total: 25 + 20 of 45 gives false, 0 + 20 of 21
// gives true. In the last case a plain sum would pass INT64_MAX, and signed overflow is undefined
// behaviour.
TEST(ResponseTest, HasMoreIsExactEvenForHugeOffsets) {
  struct Case {
    int64_t limit, offset, total;
    bool has_more;
  };
  const Case cases[] = {
      {20, 20, 45, true}, {20, 25, 45, false},
      {20, 0, 20, false}, {20, 0, 21, true},
      {20, 0, 0, false},  {100, INT64_MAX, INT64_MAX, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(response::HasMore(c.limit, c.offset, c.total), c.has_more)
        << c.limit << " " << c.offset << " " << c.total;
  }
}

}  // namespace
