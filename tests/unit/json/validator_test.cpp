/*
 * Sends request bodies through json::Bind and compares the error text with the lines the failed
 * rules should produce. BindText binds into a fresh record and turns success into an empty string,
 * and Line builds one expected line. Several failures are joined by newlines in field order, with
 * base fields ahead of the record's own. The tables move from flat records to lists, optionals,
 * embedded and nested records.
 */
#include "json/validator.h"

#include <gtest/gtest.h>

#include <string>

#include "json/binder.h"
#include "test_records.h"

namespace {

// The first argument is the whole path with any list index, the second the field's own name. A
// path of CreateInboundRequest.Items[0].Quantity thus goes with the field Quantity.
std::string Line(std::string_view name_space, std::string_view field,
                 std::string_view tag) {
  return "Key: '" + std::string(name_space) + "' Error:Field validation for '" +
         std::string(field) + "' failed on the '" + std::string(tag) + "' tag";
}

// Binds `body` into T and returns the binding text ("" when it passes).
template <typename T>
std::string BindText(std::string_view body) {
  // The record starts with its defaults, so a key missing from the body leaves "" or 0, which is
  // what required detects on a plain field.
  T request{};
  util::Status bound = json::Bind(body, request);
  return bound ? std::string() : bound.error().text();
}

struct Case {
  std::string body;
  std::string expected;
};

// Every failing field gets its own line; the first failure does not end the check of the record.
TEST(ValidatorTest, LoginRequest) {
  const Case cases[] = {
      {R"({"password":"p"})",
       Line("LoginRequest.Username", "Username", "required")},
      {R"({"username":"","password":""})",
       Line("LoginRequest.Username", "Username", "required") + "\n" +
           Line("LoginRequest.Password", "Password", "required")},
      {R"({"username":"u","password":"p"})", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BindText<testrec::LoginRequest>(c.body), c.expected) << c.body;
  }
}

// A missing and a null list fail required, an empty one fails min, and a filled one goes on to its
// elements. In the fourth body Handler comes first because it is described before Items. Both
// zeros of Items[0] fail required; the -1 in Items[1] is not zero, so it fails gt instead; the
// third item adds no line. A field yields one line at most, so the zero Quantity is not reported
// for gt as well.
TEST(ValidatorTest, ListRulesThenElementRulesInOrder) {
  const std::string ns = "CreateInboundRequest.";
  const Case cases[] = {
      {R"({"handler":"h","supplier":"s"})",
       Line(ns + "Items", "Items", "required")},
      {R"({"handler":"h","supplier":"s","items":null})",
       Line(ns + "Items", "Items", "required")},
      {R"({"handler":"h","supplier":"s","items":[]})",
       Line(ns + "Items", "Items", "min")},
      {R"({"supplier":"s","items":[{"material_id":0,"quantity":0},)"
       R"({"material_id":2,"quantity":-1},{"material_id":3,"quantity":1}]})",
       Line(ns + "Handler", "Handler", "required") + "\n" +
           Line(ns + "Items[0].MaterialID", "MaterialID", "required") + "\n" +
           Line(ns + "Items[0].Quantity", "Quantity", "required") + "\n" +
           Line(ns + "Items[1].Quantity", "Quantity", "gt")},
      {R"({"handler":"h","supplier":"s","items":[{"material_id":1,)"
       R"("quantity":1}]})",
       ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BindText<testrec::CreateInboundRequest>(c.body), c.expected)
        << c.body;
  }
}

// Without a record name the path has neither prefix nor leading dot. A null body leaves the
// defaults in place and fails like an explicit 0.
TEST(ValidatorTest, NamelessRecordNamesTheFieldAlone) {
  const Case cases[] = {
      {"null", Line("OrganizationID", "OrganizationID", "required")},
      {R"({"organization_id":0})",
       Line("OrganizationID", "OrganizationID", "required")},
      {R"({"organization_id":-5})",
       Line("OrganizationID", "OrganizationID", "gt")},
      {R"({"organization_id":5})", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BindText<testrec::SwitchRequest>(c.body), c.expected) << c.body;
  }
}

TEST(ValidatorTest, OptionalValuesAreCheckedOnlyWhenPresent) {
  const std::string ns = "MaterialRequest.";
  const Case cases[] = {
      {"{}", Line(ns + "CategoryID", "CategoryID", "required")},
      {R"({"category_id":null})",
       Line(ns + "CategoryID", "CategoryID", "required")},
      // Present zero: `required` on an optional asks only for presence.
      {R"({"category_id":0})", Line(ns + "CategoryID", "CategoryID", "gt")},
      {R"({"category_id":3})", ""},
      {R"({"category_id":3,"base_unit_id":0})",
       Line(ns + "BaseUnitID", "BaseUnitID", "gt")},
      {R"({"category_id":3,"base_unit_id":2})", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BindText<testrec::MaterialRequest>(c.body), c.expected) << c.body;
  }
}

// An embedded record adds its own name to the path. PlainChange has none, so its path starts at
// Audit, and its Action carries no rule and stays silent.
TEST(ValidatorTest, EmbeddedRecordsComeFirstUnderTheirName) {
  EXPECT_EQ(BindText<testrec::AuditedChange>("{}"),
            Line("AuditedChange.Audit.ActorUserID", "ActorUserID", "required") +
                "\n" + Line("AuditedChange.Action", "Action", "required"));
  EXPECT_EQ(BindText<testrec::PlainChange>("{}"),
            Line("Audit.ActorUserID", "ActorUserID", "required"));
}

// A record held directly in a field is checked under the field's name.
struct Address {
  std::string City;
};
BOOST_DESCRIBE_STRUCT(Address, (), (City))
constexpr auto JsonRecord(const Address*) {
  return json::Record({{"City", R"(binding:"required")"}});
}

// Office is a plain member and exists even when the body leaves it out, so its City is checked
// regardless. Billing can be absent, and then there is no City to check.
struct Partner {
  std::string Name;
  Address Office;
  std::optional<Address> Billing;
};
BOOST_DESCRIBE_STRUCT(Partner, (), (Name, Office, Billing))
constexpr auto JsonRecord(const Partner*) {
  return json::Record("Partner", {{"Billing", R"(binding:"required")"}});
}

// For an empty object, Office.City fails although Office has no rule, while Billing is reported
// once under its own name. Sending billing as {} satisfies its required rule and moves the failure
// inside, to Partner.Billing.City.
TEST(ValidatorTest, NestedRecordsAreCheckedAfterTheirField) {
  const Case cases[] = {
      {"{}", Line("Partner.Office.City", "City", "required") + "\n" +
                 Line("Partner.Billing", "Billing", "required")},
      {R"({"office":{"city":"x"},"billing":{}})",
       Line("Partner.Billing.City", "City", "required")},
      {R"({"office":{"city":"x"},"billing":{"city":"y"}})", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BindText<Partner>(c.body), c.expected) << c.body;
  }
}

}  // namespace
