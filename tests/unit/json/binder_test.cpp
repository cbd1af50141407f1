/*
 * Tests how JSON text is decoded into C++ records, and how Bind adds validation on top. Most cases
 * go through MustDecode or DecodeError, which start from a fresh value and return either the
 * record or the error text; the null tests call Decode directly, because what matters there is
 * what happens to values already set. Error texts are compared in full, so wording, field paths
 * and type names are part of the tested behaviour. Numbers and Names are local records for cases
 * that the shared test records do not cover.
 */
#include "json/binder.h"

#include <gtest/gtest.h>

#include <string>

#include "json/writer.h"
#include "test_records.h"

namespace {

using testrec::CreateInboundRequest;
using testrec::LoginRequest;
using testrec::MaterialRequest;
using testrec::User;

// Two keys that differ only in case: the exact one must win.
struct Names {
  std::string Username;
  std::string UserName;
};
BOOST_DESCRIBE_STRUCT(Names, (), (Username, UserName))
constexpr auto JsonRecord(const Names*) {
  // Both keys are equal when case is ignored. The order of the members then matters: Username
  // comes first and takes a key that matches neither exactly.
  return json::Record(
      {{"Username", R"(json:"username")"}, {"UserName", R"(json:"userName")"}});
}

// Has no JsonRecord of its own, so keys match the member names without case ("big" fills Big) and
// error paths start at the field, with no record name in front.
struct Numbers {
  int64_t Big = 0;
  int32_t Small = 0;
  uint32_t Count = 0;
  bool Flag = false;
  std::string Text;
  util::Decimal Amount;
  util::Time At;
  std::vector<int64_t> Ids;
};
BOOST_DESCRIBE_STRUCT(Numbers, (),
                      (Big, Small, Count, Flag, Text, Amount, At, Ids))

template <typename T>
T MustDecode(std::string_view body) {
  // Value-initialized, so members that the body does not mention are zero or empty in the result.
  T out{};
  util::Status status = json::Decode(body, out);
  // The streamed error() is evaluated only when the expectation fails, which is when there is an
  // error to read.
  EXPECT_TRUE(status.has_value()) << body << ": " << status.error().text();
  return out;
}

// Counterpart of MustDecode. An unexpected success is reported and returns an empty string,
// because error() may be read only from a failed status.
template <typename T>
std::string DecodeError(std::string_view body) {
  T out{};
  util::Status status = json::Decode(body, out);
  EXPECT_FALSE(status.has_value()) << body;
  return status ? std::string() : status.error().text();
}

TEST(BinderKeyTest, MatchesCaseInsensitivelyPreferringTheExactKey) {
  EXPECT_EQ(MustDecode<Names>(R"({"userName":"b"})").UserName, "b");
  EXPECT_EQ(MustDecode<Names>(R"({"userName":"b"})").Username, "");
  EXPECT_EQ(MustDecode<Names>(R"({"username":"a"})").Username, "a");
  // No exact match: the first field matching without case takes it.
  Names upper = MustDecode<Names>(R"({"USERNAME":"c"})");
  EXPECT_EQ(upper.Username, "c");
  EXPECT_EQ(upper.UserName, "");
}

TEST(BinderKeyTest, IgnoresUnknownKeysAndLetsTheLastDuplicateWin) {
  // The unknown key holds a nested object, which must be skipped as a whole for "password" after
  // it to be read.
  LoginRequest login = MustDecode<LoginRequest>(
      R"({"username":"a","extra":{"x":[1,2]},"password":"p","username":"b"})");
  EXPECT_EQ(login.Username, "b");
  EXPECT_EQ(login.Password, "p");
}

TEST(BinderKeyTest, NeverReadsAFieldMarkedNeverWritten) {
  // The key is treated like an unknown one: no error is raised and the member stays empty.
  User user = MustDecode<User>(R"({"username":"u","password":"x"})");
  EXPECT_EQ(user.Username, "u");
  EXPECT_EQ(user.Password, "");
}

TEST(BinderDocumentTest, ReadsOnlyTheFirstValue) {
  // Decoding stops once the first value is complete. What follows is not examined, not even stray
  // brackets or a byte that is invalid in UTF-8.
  const char* bodies[] = {
      R"({"username":"a"} trailing garbage)",
      R"({"username":"a"}{"username":"b"})",
      "  \n{\"username\":\"a\"}\n",
      "{\"username\":\"a\"}]]]\xff",
  };
  for (const char* body : bodies) {
    EXPECT_EQ(MustDecode<LoginRequest>(body).Username, "a") << body;
  }
  EXPECT_EQ(MustDecode<int64_t>("12 34"), 12);
}

TEST(BinderDocumentTest, RefusesAMissingBrokenOrTruncatedFirstValue) {
  // Input that breaks off but could still be completed, such as "nul", reports an unexpected end.
  // Input that no continuation could repair reports a syntax error. Whitespace alone counts as
  // empty.
  const std::pair<const char*, const char*> cases[] = {
      {"", "json: empty input"},
      {" \r\n\t", "json: empty input"},
      {R"({"username":"a")", "json: unexpected end of input"},
      {R"({"username":)", "json: unexpected end of input"},
      {R"({"username":"a)", "json: unexpected end of input"},
      {"nul", "json: unexpected end of input"},
      {R"({"username":"a",})", "json: syntax error"},
      {R"({username:"a"})", "json: syntax error"},
      {"{\"username\":\"a\xff\"}", "json: syntax error"},  // invalid UTF-8
      {R"({"username":"\ud800"})", "json: syntax error"},  // lone surrogate
  };
  for (const auto& [body, error] : cases) {
    EXPECT_EQ(DecodeError<LoginRequest>(body), error) << body;
  }
}

TEST(BinderDocumentTest, RefusesDeepNestingCleanly) {
  // The object is one level and the brackets add 100, so this nests 101 deep, past the limit of
  // 64. The second body reaches 61 and must come back unchanged as raw text.
  std::string deep = R"({"default_organization_id":)" + std::string(100, '[') +
                     std::string(100, ']') + "}";
  EXPECT_EQ(DecodeError<MaterialRequest>(deep),
            "json: nesting deeper than 64 levels");
  std::string fine = R"({"default_organization_id":)" + std::string(60, '[') +
                     std::string(60, ']') + "}";
  EXPECT_EQ(MustDecode<MaterialRequest>(fine).DefaultOrganizationID.text,
            std::string(60, '[') + std::string(60, ']'));
}

TEST(BinderDocumentTest, StopsAtTheValueBudgetWhereverTheValuesAre) {
  const size_t budget = json::ParseLimits{}.max_nodes;
  // The root object and its array count as well as the elements.
  auto array_of = [](size_t elements) {
    std::string body = R"({"username":[)";
    for (size_t i = 0; i < elements; ++i) body += i ? ",0" : "0";
    return body + "]}";
  };
  // One root object, one array and 19999 elements make 20001 values, one too many. The budget
  // error is expected here, not a complaint about an array in a string field.
  EXPECT_EQ(DecodeError<LoginRequest>(array_of(budget - 1)),
            "json: more than 20000 values");
  // Keys that match no field count too: the root and 20000 ignored numbers again make 20001.
  std::string ignored_keys = "{";
  for (size_t i = 0; i < budget; ++i) {
    ignored_keys += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  }
  EXPECT_EQ(DecodeError<Numbers>(ignored_keys + "}"),
            "json: more than 20000 values");

  // The first 12 characters of array_of's text are {"username": so the rest starts at the bracket
  // and brings its own closing brace. With the root and the array this comes to 19999 values, just
  // inside the limit.
  Numbers fits = MustDecode<Numbers>(
      R"({"ids":)" + array_of(budget - 3).substr(12, std::string::npos));
  EXPECT_EQ(fits.Ids.size(), budget - 3);
}

TEST(BinderNullTest, NullLeavesValuesButResetsOptionalsAndLists) {
  // Starts with set values, since a null that wrongly cleared a field would go unnoticed on an
  // empty record.
  LoginRequest login{"kept", "kept"};
  ASSERT_TRUE(json::Decode("null", login));
  EXPECT_EQ(login.Username, "kept");
  ASSERT_TRUE(json::Decode(R"({"username":null})", login));
  EXPECT_EQ(login.Username, "kept");

  Numbers numbers;
  numbers.Amount = util::Decimal::FromInt(5);
  numbers.Ids = {1};
  ASSERT_TRUE(
      json::Decode(R"({"amount":null,"ids":null,"big":null})", numbers));
  EXPECT_EQ(numbers.Amount, util::Decimal::FromInt(5));
  // A list has an empty state that null can map to, so it is cleared, while the decimal above
  // keeps its 5.
  EXPECT_TRUE(numbers.Ids.empty());

  User user;
  user.OrganizationIDs = std::vector<int64_t>{1};
  user.DefaultOrganizationID = 4;
  ASSERT_TRUE(json::Decode(
      R"({"organization_ids":null,"default_organization_id":null})", user));
  EXPECT_FALSE(user.OrganizationIDs.has_value());
  EXPECT_FALSE(user.DefaultOrganizationID.has_value());
  // An empty array is not the same as null: the optional is set and holds a list of length zero.
  ASSERT_TRUE(json::Decode(R"({"organization_ids":[]})", user));
  ASSERT_TRUE(user.OrganizationIDs.has_value());
  EXPECT_TRUE(user.OrganizationIDs->empty());
}

TEST(BinderTypeTest, RefusesValuesOfTheWrongType) {
  // Integer fields take plain integer notation only, so 1e3 is refused although its value is
  // whole. The large numbers lie one past the limit of their type, for example 2147483648 for
  // int32. List positions in a path count from zero, so the second element is ids[1].
  const std::pair<const char*, const char*> cases[] = {
      {R"({"big":"12"})",
       "json: cannot decode string into field big of type int64"},
      {R"({"big":1.5})",
       "json: cannot decode number 1.5 into field big of type int64"},
      {R"({"big":1e3})",
       "json: cannot decode number 1e3 into field big of type int64"},
      {R"({"big":9223372036854775808})",
       "json: cannot decode number 9223372036854775808 into field big of "
       "type int64"},
      {R"({"big":-9223372036854775809})",
       "json: cannot decode number -9223372036854775809 into field big of "
       "type int64"},
      {R"({"small":2147483648})",
       "json: cannot decode number 2147483648 into field small of type int32"},
      {R"({"count":-1})",
       "json: cannot decode number -1 into field count of type uint32"},
      {R"({"flag":1})",
       "json: cannot decode number 1 into field flag of type bool"},
      {R"({"text":true})",
       "json: cannot decode bool into field text of type string"},
      {R"({"text":{}})",
       "json: cannot decode object into field text of type string"},
      {R"({"amount":"abc"})",
       "json: cannot decode string into field amount of type decimal"},
      {R"({"amount":1e400})",
       "json: cannot decode number 1e400 into field amount of type decimal"},
      {R"({"amount":[]})",
       "json: cannot decode array into field amount of type decimal"},
      {R"({"at":"yesterday"})",
       "json: cannot decode string into field at of type time"},
      {R"({"at":0})",
       "json: cannot decode number 0 into field at of type time"},
      {R"({"ids":[1,"2"]})",
       "json: cannot decode string into field ids[1] of type int64"},
      {R"({"ids":{}})",
       "json: cannot decode object into field ids of type array"},
      {"[]", "json: cannot decode array into value of type object"},
  };
  for (const auto& [body, error] : cases) {
    EXPECT_EQ(DecodeError<Numbers>(body), error) << body;
  }
  // A long number is cut to its first 40 digits in the message, followed by dots, which bounds the
  // error text whatever the input.
  EXPECT_EQ(DecodeError<Numbers>(R"({"big":)" + std::string(60, '9') + "}"),
            "json: cannot decode number " + std::string(40, '9') +
                "... into field big of type int64");
}

TEST(BinderTypeTest, NamesTheFieldPathFromTheRecord) {
  // This record has a name, which leads the path. For a top-level value there is no path, and the
  // name appears as the type instead.
  EXPECT_EQ(DecodeError<LoginRequest>(R"({"username":5})"),
            "json: cannot decode number 5 into field LoginRequest.username of "
            "type string");
  EXPECT_EQ(DecodeError<LoginRequest>("42"),
            "json: cannot decode number 42 into value of type LoginRequest");
  // The path descends through the list to the second item, whose quantity is a string.
  EXPECT_EQ(
      DecodeError<CreateInboundRequest>(
          R"({"items":[{"material_id":1,"quantity":2},{"quantity":"3"}]})"),
      "json: cannot decode string into field "
      "CreateInboundRequest.items[1].quantity of type int64");
}

TEST(BinderValueTest, KeepsIntegersAndDecimalsExact) {
  // Takes the lowest int64 and the highest uint32 to show that the full ranges are accepted; -0 is
  // read as plain zero.
  Numbers numbers = MustDecode<Numbers>(
      R"({"big":-9223372036854775808,"small":-0,"count":4294967295,)"
      R"("amount":12.50})");
  EXPECT_EQ(numbers.Big, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(numbers.Small, 0);
  EXPECT_EQ(numbers.Count, 4294967295u);
  // A decimal is written as a JSON string, and its trailing zero is gone: 12.50 becomes "12.5".
  EXPECT_EQ(json::Encode(numbers.Amount), R"("12.5")");

  // Numbers and strings are both accepted. 9007199254740993 is 2^53 + 1, which a double cannot
  // hold, so that case fails if the value ever passes through floating point.
  const std::pair<const char*, const char*> decimals[] = {
      {R"({"amount":12.50})", "12.5"},
      {R"({"amount":"12.50"})", "12.5"},
      {R"({"amount":9007199254740993.25})", "9007199254740993.25"},
      {R"({"amount":-3.25e0})", "-3.25"},
      {R"({"amount":"0"})", "0"},
  };
  for (const auto& [body, expected] : decimals) {
    EXPECT_EQ(MustDecode<Numbers>(body).Amount.ToString(), expected) << body;
  }
}

TEST(BinderValueTest, ReadsTimesOptionalsAndNestedLists) {
  MaterialRequest request = MustDecode<MaterialRequest>(
      R"({"category_id":3,"material_image":"/uploads/a.png",)"
      R"("valid_from":"2026-10-08T17:30:00+08:00","price":"1.10"})");
  EXPECT_EQ(request.CategoryID, 3);
  EXPECT_FALSE(request.BaseUnitID.has_value());
  EXPECT_EQ(request.MaterialImage, "/uploads/a.png");
  // Times are printed in UTC: 17:30 at +08:00 is 09:30.
  EXPECT_EQ(request.ValidFrom.Format(), "2026-10-08T09:30:00Z");
  EXPECT_EQ(request.Price.ToString(), "1.1");

  CreateInboundRequest inbound = MustDecode<CreateInboundRequest>(
      R"({"handler":"h","items":[{"material_id":1,"quantity":2,)"
      R"("warning_stock":"5.5","warning_enabled":false},{"material_id":2}]})");
  ASSERT_TRUE(inbound.Items.has_value());
  ASSERT_EQ(inbound.Items->size(), 2u);
  EXPECT_EQ((*inbound.Items)[0].Quantity, 2);
  EXPECT_EQ((*inbound.Items)[0].WarningStock->ToString(), "5.5");
  // A false that was sent must stay distinct from a missing value; the second item, which leaves
  // the key out, has no value at all.
  EXPECT_EQ((*inbound.Items)[0].WarningEnabled, false);
  EXPECT_EQ((*inbound.Items)[1].MaterialID, 2);
  EXPECT_FALSE((*inbound.Items)[1].WarningStock.has_value());
  EXPECT_FALSE((*inbound.Items)[1].WarningEnabled.has_value());
}

TEST(BinderValueTest, RawMessageTellsAbsentNullNumberAndOthersApart) {
  // The text is empty only when the key is absent, as a null is kept as "null". Numbers keep their
  // spelling, so 1.0 does not turn into 1. Objects are rewritten without spaces and with "<"
  // escaped.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", ""},
      {R"({"default_organization_id":null})", "null"},
      {R"({"default_organization_id": 12 })", "12"},
      {R"({"default_organization_id":1.0})", "1.0"},
      {R"({"default_organization_id":"12"})", R"("12")"},
      {R"({"default_organization_id":{ "a" : [1, true, "<"] }})",
       R"({"a":[1,true,"\u003c"]})"},
  };
  for (const auto& [body, raw] : cases) {
    EXPECT_EQ(MustDecode<MaterialRequest>(body).DefaultOrganizationID.text, raw)
        << body;
  }
  int64_t id = 0;
  ASSERT_TRUE(json::Decode("12", id));
  EXPECT_EQ(id, 12);
}

TEST(BindTest, ValidatesAfterDecoding) {
  LoginRequest login;
  // Decoding null succeeds and changes nothing, so both fields are still empty when the required
  // rules run. The failures are joined into one text, one per line.
  util::Status bound = json::Bind("null", login);
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().text(),
            "Key: 'LoginRequest.Username' Error:Field validation for "
            "'Username' failed on the 'required' tag\n"
            "Key: 'LoginRequest.Password' Error:Field validation for "
            "'Password' failed on the 'required' tag");

  // When decoding fails, its error is returned alone, without validation messages.
  bound = json::Bind(R"({"username":1})", login);
  ASSERT_FALSE(bound);
  EXPECT_EQ(bound.error().text(),
            "json: cannot decode number 1 into field LoginRequest.username of "
            "type string");

  // Both keys match without case and the unknown one is ignored, so the required fields are
  // filled.
  EXPECT_TRUE(json::Bind(R"({"Username":"a","PASSWORD":"b","x":1})", login));
}

}  // namespace
