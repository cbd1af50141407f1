/*
 * Pins down the exact text json::Encode produces for strings, scalars, decimals, times and whole
 * records. Simple values go through tables of input and expected text; the record tests fill
 * structs from test_records.h and compare the complete object, so key order and omitted fields are
 * checked along with the values. The final test covers DefaultKey, which derives the key of a
 * field that has no json key of its own.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "json/field_table.h"
#include "test_records.h"

namespace {

using testrec::Role;
using testrec::Sparse;
using testrec::User;

// The result is taken without a check, so the text has to be a valid decimal; At asks the same of
// its time.
util::Decimal Dec(std::string_view text) {
  return util::Decimal::Parse(text).value();
}

util::Time At(std::string_view text) { return util::Time::Parse(text).value(); }

struct EscapeCase {
  std::string input;
  std::string expected;
};

TEST(WriterStringTest, EscapesLikeTheHtmlSafeEncoder) {
  const EscapeCase cases[] = {
      {"plain", R"("plain")"},
      {R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("\x00\x01\x08\x0c\x1f", 5),
       R"("\u0000\u0001\u0008\u000c\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"<a href='x'>&amp;</a>",
       R"("\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e")"},
      {"\u2027\u2028\u2029\u202a", "\"\u2027\\u2028\\u2029\u202a\""},
      {"库存不足 😀", "\"库存不足 😀\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::Encode(c.input), c.expected) << c.expected;
  }
}

// One replacement is written per bad byte, not per bad sequence: e4 b8 followed by x gives two
// replacements and then the x. Valid bytes after a bad one survive, so a stray 80 before a
// complete three-byte character costs a single replacement.
TEST(WriterStringTest, ReplacesEachInvalidUtf8ByteOnItsOwn) {
  const EscapeCase cases[] = {
      {"\xff", R"("\ufffd")"},
      {"a\xc3", R"("a\ufffd")"},                    // truncated at the end
      {"\xe4\xb8x", R"("\ufffd\ufffdx")"},          // truncated in the middle
      {"\xc0\x80", R"("\ufffd\ufffd")"},            // overlong NUL
      {"\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},  // overlong slash
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // UTF-16 surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // > U+10FFFF
      {"\x80\xe5\xba\x93", "\"\\ufffd\xe5\xba\x93\""},  // stray continuation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::Encode(c.input), c.expected) << c.expected;
  }
}

TEST(WriterTest, WritesScalars) {
  EXPECT_EQ(json::Encode(true), "true");
  EXPECT_EQ(json::Encode(false), "false");
  EXPECT_EQ(json::Encode(nullptr), "null");
  // The limits have to come out digit for digit; a detour through double would turn the maximum
  // into 9223372036854775808.
  EXPECT_EQ(json::Encode(std::numeric_limits<int64_t>::min()),
            "-9223372036854775808");
  EXPECT_EQ(json::Encode(std::numeric_limits<int64_t>::max()),
            "9223372036854775807");
  EXPECT_EQ(json::Encode(std::optional<int64_t>()), "null");
  EXPECT_EQ(json::Encode(std::optional<int64_t>(0)), "0");
  // An empty raw message becomes null, as writing nothing would leave invalid JSON. Other raw text
  // is copied as it stands, so 2.50 keeps its final zero.
  EXPECT_EQ(json::Encode(json::RawMessage{}), "null");
  EXPECT_EQ(json::Encode(json::RawMessage{R"({"a":[1,2.50]})"}),
            R"({"a":[1,2.50]})");
  // Map keys are escaped like any other string, and their order is the map's own.
  EXPECT_EQ(json::Encode(std::map<std::string, int>{{"b", 2}, {"a<", 1}}),
            R"({"a\u003c":1,"b":2})");
}

// Decimals are quoted, lose trailing zeros after the point and never show an exponent: 1.5e3 gives
// 1500 and 1e-6 gives 0.000001. Zeros before the point stay, so 10 remains 10.
TEST(WriterTest, WritesDecimalsAsPlainStrings) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"12.50", R"("12.5")"},  {"10", R"("10")"},
      {"10.000", R"("10")"},   {"0", R"("0")"},
      {"-3.25", R"("-3.25")"}, {"1e-6", R"("0.000001")"},
      {"1.5e3", R"("1500")"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(json::Encode(Dec(input)), expected) << input;
  }
}

TEST(WriterTest, WritesTimesInRfc3339Utc) {
  EXPECT_EQ(json::Encode(util::Time()), R"("0001-01-01T00:00:00Z")");
  EXPECT_EQ(json::Encode(At("2026-10-08T09:30:00Z")),
            R"("2026-10-08T09:30:00Z")");
  EXPECT_EQ(json::Encode(At("2026-10-08T09:30:00.250Z")),
            R"("2026-10-08T09:30:00.25Z")");
  EXPECT_EQ(json::Encode(At("2026-10-08T17:30:00+08:00")),
            R"("2026-10-08T09:30:00Z")");
}

TEST(WriterRecordTest, WritesFieldsInOrderAndNeverThePassword) {
  User user;
  user.OrganizationIDs = std::vector<int64_t>{};
  user.ID = 7;
  user.Username = "admin";
  // Set to a non-empty value so that the comparison would expose it if it were written.
  user.Password = "$2b$10$secret";
  // The braces follow the member order of Role: ID, Code, Enabled, Permissions, CreatedAt.
  // Reordering that struct means reordering these values.
  user.Roles.push_back(
      {3, "super_admin", true, {}, At("2026-01-02T03:04:05Z")});
  EXPECT_EQ(json::Encode(user),
            R"({"organization_ids":[],"default_organization_id":null,"id":7,)"
            R"("username":"admin","roles":[{"id":3,"code":"super_admin",)"
            R"("enabled":true,"permissions":[],)"
            R"("created_at":"2026-01-02T03:04:05Z"}],)"
            R"("created_at":"0001-01-01T00:00:00Z"})");
}

// An untouched optional list gives null, whereas the plain vector Roles gives [] without ever
// being assigned.
TEST(WriterRecordTest, NullableListIsNullUntilFilled) {
  User user;
  EXPECT_EQ(json::Encode(user),
            R"({"organization_ids":null,"default_organization_id":null,)"
            R"("id":0,"username":"","roles":[],)"
            R"("created_at":"0001-01-01T00:00:00Z"})");
  user.OrganizationIDs = std::vector<int64_t>{2, 5};
  user.DefaultOrganizationID = 5;
  EXPECT_EQ(json::Encode(user),
            R"({"organization_ids":[2,5],"default_organization_id":5,)"
            R"("id":0,"username":"","roles":[],)"
            R"("created_at":"0001-01-01T00:00:00Z"})");
}

TEST(WriterRecordTest, OmitEmptyLeavesOutEmptyValuesButNotTimesOrDecimals) {
  EXPECT_EQ(json::Encode(Sparse{}),
            R"({"balance":"0","updated_at":"0001-01-01T00:00:00Z"})");

  // An optional list that is present but has no elements is left out as well, so the result equals
  // that of an untouched record.
  Sparse empty_but_present;
  empty_but_present.Tags = std::vector<int64_t>{};
  EXPECT_EQ(json::Encode(empty_but_present), json::Encode(Sparse{}));

  Sparse full;
  full.Spec = "M6";
  full.ApprovedBy = 4;
  full.Urgent = true;
  full.ManufacturerModel = "";  // present, so written although empty
  // Optionals other than lists count by presence, so this 0 is written; a plain integer such as
  // ApprovedBy would be dropped at 0.
  full.CategoryID = 0;
  full.Items = {1};
  full.Tags = std::vector<int64_t>{2};
  // Four characters of raw text, hence not empty: the key is written, with null as its value.
  full.Extra.text = "null";
  full.Balance = Dec("2.5");
  EXPECT_EQ(json::Encode(full),
            R"({"spec":"M6","approved_by":4,"urgent":true,)"
            R"("manufacturer_model":"","category_id":0,"items":[1],)"
            R"("tags":[2],"extra":null,"balance":"2.5",)"
            R"("updated_at":"0001-01-01T00:00:00Z"})");
}

// The key name appears once, at the place of the outer member after actor_user_id, and not at the
// front where the base declares its own.
TEST(WriterRecordTest, FlattensEmbeddedRecordsWithTheOuterFieldWinning) {
  testrec::AuditedChange change;
  change.testrec::Audit::Name = "hidden";
  change.ActorUserID = 9;
  change.Name = "outer";
  change.Action = "UPDATE";
  EXPECT_EQ(json::Encode(change),
            R"({"actor_user_id":9,"name":"outer","action":"UPDATE"})");
}

// Nothing hides the base's Name here, so it is written in its own place, ahead of actor_user_id.
TEST(WriterRecordTest, EmbeddingRecordWithoutDeclarationUsesDefaults) {
  testrec::PlainChange change;
  change.Name = "n";
  change.Action = "CREATE";
  EXPECT_EQ(json::Encode(change),
            R"({"name":"n","actor_user_id":0,"action":"CREATE"})");
}

// A run of capitals is one word, but its last capital starts the next word when lower case
// follows: HTMLTitle gives html_title. A plural s stays with the run, so UserIDsCount gives
// user_ids_count, and a digit stays with the word before it.
TEST(DefaultKeyTest, SnakeCaseKeepsAcronymsWhole) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ID", "id"},
      {"OrganizationIDs", "organization_ids"},
      {"DefaultOrganizationID", "default_organization_id"},
      {"RoleIDs", "role_ids"},
      {"CreatedAt", "created_at"},
      {"HasMore", "has_more"},
      {"IsDefault", "is_default"},
      {"HTMLTitle", "html_title"},
      {"UserIDsCount", "user_ids_count"},
      {"Line2Text", "line2_text"},
  };
  for (const auto& [name, key] : cases) {
    EXPECT_EQ(json::detail::DefaultKey(name), key) << name;
  }
}

}  // namespace
