/*
 * Checks how the handler helpers turn request input into values, and what they leave in the
 * context when they can't. Where a helper reads a request, the test fills an http::Context by hand
 * and calls the helper directly, so no server or router takes part. Two ways of failing are
 * covered: paging and the operator name fall back to a default without a response, while the id,
 * organization and body helpers report failure to the caller and put a JSON error in the context.
 * ErrorBody spells out that JSON.
 */
#include "handler/request_helpers.h"

#include <gtest/gtest.h>

#include <boost/describe/class.hpp>
#include <optional>
#include <string>
#include <vector>

#include "service/inventory_scope.h"
#include "service/order_lines.h"

namespace {

// Key order and spacing count, because bodies are compared as whole strings. The message goes in
// unescaped, so it must hold no double quote, backslash or control character.
std::string ErrorBody(std::string_view message) {
  return R"({"code":400,"message":")" + std::string(message) +
         R"(","data":null})";
}

// The pairs don't pass through ParseQuery, so callers give them as they look after decoding.
http::Context WithQuery(
    std::vector<std::pair<std::string, std::string>> query) {
  http::Context c;
  c.SetQuery(std::move(query));
  return c;
}

http::Context WithParam(std::string name, std::string value) {
  http::Context c;
  c.SetParams({{std::move(name), std::move(value)}});
  return c;
}

// A limit that is absent, unreadable or below 1 becomes 20, while one that is too large is cut to
// 100: "-5" gives 20, "101" gives 100. Twenty digits overflow int64_t and count as unreadable, so
// they give 20 and not 100. The offset has no such cap and only falls back to 0.
TEST(ParsePagingTest, FallsBackInsteadOfFailing) {
  struct Case {
    std::optional<std::string> limit, offset;
    int64_t want_limit, want_offset;
  };
  // Query values arrive decoded: "%2B7" is "+7", a raw "+7" is " 7".
  const Case cases[] = {
      {std::nullopt, std::nullopt, 20, 0},
      {"", "", 20, 0},
      {"50", "40", 50, 40},
      {"0", "0", 20, 0},
      {"-5", "-1", 20, 0},
      {"abc", "abc", 20, 0},
      {"101", "1000000", 100, 1000000},
      {"100", "9223372036854775807", 100, 9223372036854775807},
      {"+7", "+3", 7, 3},
      {" 7", " 3", 20, 0},
      {"7 ", "3x", 20, 0},
      {"1.5", "0x10", 20, 0},
      {"99999999999999999999", "99999999999999999999", 20, 0},
  };
  for (const Case& test : cases) {
    std::vector<std::pair<std::string, std::string>> query;
    // Adding no pair for nullopt keeps a missing key apart from a key with an empty value; both
    // must give the defaults.
    if (test.limit) query.emplace_back("limit", *test.limit);
    if (test.offset) query.emplace_back("offset", *test.offset);
    handler::Paging paging = handler::ParsePaging(WithQuery(query));
    EXPECT_EQ(paging.limit, test.want_limit) << test.limit.value_or("absent");
    EXPECT_EQ(paging.offset, test.want_offset)
        << test.offset.value_or("absent");
  }
}

// The whole text must be a number: "5 " and "1e3" are refused, not cut to 5 or 1. INT64_MIN must
// parse although its magnitude, 9223372036854775808, is refused without the minus sign.
TEST(ParseInt64Test, TakesAnOptionalSignAndDigitsOnly) {
  const std::pair<std::string_view, std::optional<int64_t>> cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+7", 7},
      {"-12", -12},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-5", std::nullopt},
      {"++5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(handler::ParseInt64(text), want) << text;
  }
}

// "0" and "-1" are valid integers but no valid ids, so they get the same answer as "abc".
TEST(PathIDTest, AnswersInvalidIdUnlessPositive) {
  const std::pair<std::string, std::optional<int64_t>> cases[] = {
      {"1", 1},
      {"+7", 7},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    http::Context c = WithParam("id", text);
    EXPECT_EQ(handler::pathID(c), want) << text;
    // On success the context must still be unanswered, since the handler has yet to write its own
    // response.
    if (want) {
      EXPECT_FALSE(c.responded()) << text;
    } else {
      EXPECT_EQ(c.status(), 400) << text;
      EXPECT_EQ(c.response_body(), ErrorBody("invalid id")) << text;
    }
  }
}

// The message comes from the caller. Zero and negative numbers pass parseIDParam, so a caller that
// needs a positive id must use parsePositiveIDParam or check the range.
TEST(ParseIDParamTest, OwnMessageAndOnlyNonIntegersRefused) {
  http::Context zero = WithParam("id", "0");
  EXPECT_EQ(handler::parseIDParam(zero, "id", "invalid material id"), 0);
  EXPECT_FALSE(zero.responded());

  http::Context negative = WithParam("id", "-3");
  EXPECT_EQ(handler::parseIDParam(negative, "id", "invalid material id"), -3);

  http::Context text = WithParam("id", "abc");
  EXPECT_EQ(handler::parseIDParam(text, "id", "invalid material id"),
            std::nullopt);
  EXPECT_EQ(text.response_body(), ErrorBody("invalid material id"));

  // The same "0" that parseIDParam returned above is refused here.
  http::Context location = WithParam("locationId", "0");
  EXPECT_EQ(handler::parsePositiveIDParam(location, "locationId",
                                          "invalid location id"),
            std::nullopt);
  EXPECT_EQ(location.response_body(), ErrorBody("invalid location id"));
}

// The stored type matters as well as the value: the string "5" is refused, not parsed.
TEST(OrganizationIDTest, AcceptsOnlyAPositiveInteger) {
  const std::pair<std::optional<http::ContextValue>, std::optional<int64_t>>
      cases[] = {
          {http::ContextValue(int64_t{5}), 5},
          {std::nullopt, std::nullopt},
          {http::ContextValue(int64_t{0}), std::nullopt},
          {http::ContextValue(int64_t{-2}), std::nullopt},
          {http::ContextValue(std::string("5")), std::nullopt},
      };
  for (const auto& [value, want] : cases) {
    http::Context c;
    // For nullopt the key stays unset, which must give the same message as a wrong type or a value
    // below 1.
    if (value) c.Set("organization_id", *value);
    EXPECT_EQ(handler::organizationID(c), want);
    if (!want) {
      EXPECT_EQ(c.response_body(), ErrorBody("请选择有效的公司"));
    }
  }
}

struct LoginRequest {
  std::string Username;
};
// A member added to the struct must be listed here too, or Boost.Describe will not see it.
BOOST_DESCRIBE_STRUCT(LoginRequest, (), (Username))
constexpr auto JsonRecord(const LoginRequest*) {
  // The error text in BindTest joins this record name and field name with a dot, so renaming
  // either one means changing that text.
  return json::Record("LoginRequest", {{"Username", R"(binding:"required")"}});
}

// "{}" is valid JSON, so the first failure comes from the required rule and not from the syntax.
TEST(BindTest, AnswersTheBindingTextOnFailure) {
  http::Context bad;
  bad.SetRequest("POST", "/api/auth/login", "/api/auth/login", "{}", "");
  LoginRequest request;
  EXPECT_FALSE(handler::bind(bad, request));
  EXPECT_EQ(bad.response_body(),
            ErrorBody("Key: 'LoginRequest.Username' Error:Field validation "
                      "for 'Username' failed on the 'required' tag"));

  // The lower-case key fills Username, and the blank after the closing brace is accepted.
  http::Context good;
  good.SetRequest("POST", "/api/auth/login", "/api/auth/login",
                  R"({"username":"admin"} )", "");
  EXPECT_TRUE(handler::bind(good, request));
  EXPECT_EQ(request.Username, "admin");
  EXPECT_FALSE(good.responded());
}

// An empty name counts as no name, and the integer 3 is not turned into "3".
TEST(OperatorNameTest, FallsBackToTheSystem) {
  const std::pair<std::optional<http::ContextValue>, std::string> cases[] = {
      {http::ContextValue(std::string("alice")), "alice"},
      {http::ContextValue(std::string()), "系统"},
      {std::nullopt, "系统"},
      {http::ContextValue(int64_t{3}), "系统"},
  };
  for (const auto& [value, want] : cases) {
    http::Context c;
    if (value) c.Set("username", *value);
    EXPECT_EQ(handler::OperatorName(c), want);
  }
}

// Translation goes by the identity of the error, which must still be found beneath the context
// added by Wrap. The wrapping text "deduct material 3" does not reach the user.
TEST(UserFacingServiceErrorMessageTest, TranslatesOnlyInsufficientStock) {
  util::Error wrapped = util::Error::Wrap(
      "deduct material 3", util::Error(service::ErrInsufficientStock));
  EXPECT_EQ(handler::userFacingServiceErrorMessage(wrapped), "库存不足");
  EXPECT_EQ(handler::userFacingServiceErrorMessage(
                util::Error(service::ErrMaterialNotFound)),
            "material not found");
  // Same text, other identity: not translated.
  EXPECT_EQ(handler::userFacingServiceErrorMessage(
                util::Error(std::string("insufficient stock"))),
            "insufficient stock");
}

}  // namespace
