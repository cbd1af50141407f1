/*
 * Compares JSON Schemas built from record descriptions with schemas written out by hand.
 * InputSchema is a free function describing what a request may send; OutputSchemas is an object
 * that remembers the named records it has met, so what it returns or throws can depend on earlier
 * calls. Both take the TypeInfo of a record, mostly from test_records.h. The tables of cases go
 * through ExpectSchemas, which does the comparing.
 */
#include "json/schema.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <stdexcept>
#include <string>

#include "test_records.h"

namespace schematest {
namespace {

namespace bj = boost::json;

// Another record under a name LoginRequest already has.
struct ImpostorLogin {
  std::string Token;
};
BOOST_DESCRIBE_STRUCT(ImpostorLogin, (), (Token))
constexpr auto JsonRecord(const ImpostorLogin*) {
  return json::Record("LoginRequest");
}

struct Case {
  std::string name;
  // Computed while the table is being built, so an exception from a schema call ends the test
  // before the first case is compared.
  bj::value actual;
  std::string expected;
};

void ExpectSchemas(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Parsed values are compared rather than text, so whitespace and the order of object keys do
    // not matter. The order inside arrays, such as the required list, still does.
    EXPECT_EQ(c.actual, bj::parse(c.expected))
        << c.name << " is " << bj::serialize(c.actual);
  }
}

// A fragment of an object, not a whole JSON value; it is spliced between two pieces of expected
// text. The doubled backslashes are JSON escapes, so the regex sees a single one. It accepts 12,
// 12. and .5 as well as +1e-6, and refuses an empty text or a lone point.
constexpr char kDecimalInput[] =
    R"("pattern":"^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$")";

// For a plain field, required lists the key and also forbids the zero value: minLength 1 for text,
// not const 0 for an integer. MaterialID carries required alone, so its schema lets -1 through but
// not 0; Quantity adds gt=0 and refuses both.
TEST(SchemaTest, InputSchemasFollowTheBindingRules) {
  ExpectSchemas({
      {"required texts, lines with required and gt, optional values",
       json::InputSchema(json::TypeInfoOf<testrec::CreateInboundRequest>()),
       std::string(
           R"({"type":"object","required":["handler","supplier","items"],
         "properties":{
           "handler":{"type":"string","minLength":1},
           "supplier":{"type":"string","minLength":1},
           "remark":{"type":"string"},
           "items":{"type":"array","minItems":1,"items":{
             "type":"object","required":["material_id","quantity"],
             "properties":{
               "material_id":{"type":"integer","format":"int64",
                              "not":{"const":0}},
               "quantity":{"type":"integer","format":"int64",
                           "not":{"const":0},"exclusiveMinimum":0},
               "warning_stock":{"type":["number","string","null"],)") +
           kDecimalInput + R"(},
               "warning_enabled":{"type":["boolean","null"]}}}}}})"},
      // A required optional must be present and not null, whatever it
      // holds; without `required`, gt lets null and absence through.
      {"optionals with rules, decimals, times, raw values",
       json::InputSchema(json::TypeInfoOf<testrec::MaterialRequest>()),
       std::string(R"({"type":"object","required":["category_id"],
         "properties":{
           "category_id":{"type":"integer","format":"int64",
                          "exclusiveMinimum":0},
           "base_unit_id":{"type":["integer","null"],"format":"int64",
                           "exclusiveMinimum":0},
           "material_image":{"type":["string","null"]},
           "price":{"type":["number","string"],)") +
           kDecimalInput + R"(},
           "valid_from":{"type":"string","format":"date-time"},
           "default_organization_id":{}}})"},
      {"embedded records: the base's rules, the outer record's key",
       json::InputSchema(json::TypeInfoOf<testrec::AuditedChange>()),
       R"({"type":"object","required":["actor_user_id","action"],
         "properties":{
           "actor_user_id":{"type":"integer","format":"int64",
                            "not":{"const":0}},
           "name":{"type":"string"},
           "action":{"type":"string","minLength":1}}})"},
  });
}

// A field without omitempty is required even if its value may be null, as organization_ids shows.
// An optional under omitempty loses null from its type, because absence takes its place. Password,
// tagged "-", appears neither as property nor as required key.
TEST(SchemaTest, OutputSchemasFollowTheWriter) {
  // The prefix is put before the record name in a reference. One object serves the whole test
  // because the checks on named() and on the name clash need LoginRequest to have passed through
  // it.
  json::OutputSchemas schemas("#/s/");
  ExpectSchemas({
      {"every field left out when empty: none required, none null",
       schemas.Of(json::TypeInfoOf<testrec::Sparse>()),
       R"({"type":"object","additionalProperties":false,"properties":{
           "spec":{"type":"string"},
           "approved_by":{"type":"integer","format":"int64"},
           "urgent":{"type":"boolean"},
           "manufacturer_model":{"type":"string"},
           "category_id":{"type":"integer","format":"int64"},
           "items":{"type":"array",
                    "items":{"type":"integer","format":"int64"}},
           "tags":{"type":"array","items":{"type":"integer","format":"int64"}},
           "extra":{},
           "balance":{"type":"string","pattern":"^-?[0-9]+(\\.[0-9]+)?$"},
           "updated_at":{"type":"string","format":"date-time"}}})"},
      {"hidden fields, null optionals, unnamed records inline",
       schemas.Of(json::TypeInfoOf<testrec::User>()),
       R"({"type":"object","additionalProperties":false,
         "required":["organization_ids","default_organization_id","id",
                     "username","roles","created_at"],
         "properties":{
           "organization_ids":{"type":["array","null"],
                               "items":{"type":"integer","format":"int64"}},
           "default_organization_id":{"type":["integer","null"],
                                      "format":"int64"},
           "id":{"type":"integer","format":"int64"},
           "username":{"type":"string"},
           "roles":{"type":"array","items":{
             "type":"object","additionalProperties":false,
             "required":["id","code","enabled","permissions","created_at"],
             "properties":{
               "id":{"type":"integer","format":"int64"},
               "code":{"type":"string"},
               "enabled":{"type":"boolean"},
               "permissions":{"type":"array",
                              "items":{"type":"integer","format":"int64"}},
               "created_at":{"type":"string","format":"date-time"}}}},
           "created_at":{"type":"string","format":"date-time"}}})"},
      {"a named record is referred to",
       schemas.Of(json::TypeInfoOf<std::optional<testrec::LoginRequest>>()),
       R"({"anyOf":[{"$ref":"#/s/LoginRequest"},{"type":"null"}]})"},
  });
  // Asking for the optional record was enough to store its body under its name. The check is fatal
  // because the next one looks the name up.
  ASSERT_TRUE(schemas.named().contains("LoginRequest"));
  EXPECT_EQ(schemas.named().at("LoginRequest").at("required"),
            bj::parse(R"(["username","password"])"));
  // Depends on the case above having registered LoginRequest: accepting a second type under that
  // name would leave one reference standing for two different bodies.
  EXPECT_THROW(schemas.Of(json::TypeInfoOf<ImpostorLogin>()), std::logic_error);
}

}  // namespace
}  // namespace schematest
