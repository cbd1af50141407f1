// Code rules and the next-code preview over HTTP.
#include <string>
#include <vector>

#include "master_data_fixture.h"

namespace masterdatatest {
namespace {

namespace json = boost::json;

constexpr char kDuplicate[] = "该分类已有编码规则";

class CodeRuleTest : public MasterDataTest {
 protected:
  // The name is always "Name " + code, and the list test relies on it when it expects "A/Name
  // A/PA". Returns 0 if the create fails.
  static int64_t Category(int64_t organization, const std::string& code) {
    return IDOf(Admin(organization, "POST", "/api/material-categories",
                      json::object{{"code", code}, {"name", "Name " + code}}));
  }
  // The smallest valid body. It leaves out next_sequence and status, so using it in a PUT resets
  // the counter to 1 and the status to "active".
  static json::object RuleBody(int64_t category, const std::string& prefix,
                               int length) {
    return {{"category_id", category},
            {"prefix", prefix},
            {"sequence_length", length}};
  }
  // The query is appended as it stands, including its "?", so that tests can send missing or
  // malformed parameters.
  static HttpResponse Preview(const std::string& token, int64_t organization,
                              const std::string& query) {
    return Call(token, organization, "GET", "/api/code-rules/next" + query);
  }
  static json::value PreviewOf(int64_t organization, int64_t category) {
    return Data(Preview(admin(), organization,
                        "?category_id=" + std::to_string(category)));
  }
  static std::string RulePath(int64_t id) {
    return "/api/code-rules/" + std::to_string(id);
  }
};

TEST_F(CodeRuleTest, CreateStoresTheRuleAndThePreviewFormatsIt) {
  int64_t category = Category(org_a(), Unique("CR"));
  // The prefix is padded to test trimming. The two fields added next must have no effect as sent:
  // category_code is not taken from the client, and a next_sequence of 0 is stored as 1.
  json::object body = RuleBody(category, " MAT ", 4);
  body["category_code"] = "ignored";
  body["next_sequence"] = 0;
  HttpResponse r = Admin(org_a(), "POST", "/api/code-rules", body);
  json::value data = Data(r, 201);
  EXPECT_EQ(identitytest::Body(r)["message"], "Code rule created successfully");
  int64_t id = data.at("id").as_int64();
  // The reply to a create leaves category_code and category_name empty. They are filled in by the
  // list, which joins the category.
  EXPECT_EQ(data, json::value(json::object{{"id", id},
                                           {"organization_id", org_a()},
                                           {"category_id", category},
                                           {"category_code", ""},
                                           {"category_name", ""},
                                           {"prefix", "MAT"},
                                           {"sequence_length", 4},
                                           {"next_sequence", 1},
                                           {"status", "active"}}));

  // Every member may preview; the preview reserves nothing.
  for (int i = 0; i < 2; ++i) {
    // The counter is 1 and the width 4, so 1 is padded to 0001 and the code is MAT0001. Asking
    // twice matters: if a preview advanced the counter, the second pass would see MAT0002.
    HttpResponse preview =
        Preview(member(), org_a(), "?category_id=" + std::to_string(category));
    EXPECT_EQ(Data(preview), json::value(json::object{{"available", true},
                                                      {"code", "MAT0001"}}));
  }

  // The width is a minimum.
  json::object wide = RuleBody(category, "MAT", 4);
  // 10000 has five digits, one more than the width of 4. It must appear in full as MAT10000,
  // because cutting it to four digits would repeat earlier codes.
  wide["next_sequence"] = 10000;
  ASSERT_EQ(Admin(org_a(), "PUT", RulePath(id), wide).status, 200);
  EXPECT_EQ(PreviewOf(org_a(), category).at("code"), "MAT10000");

  // An update without next_sequence restarts the counter.
  ASSERT_EQ(
      Admin(org_a(), "PUT", RulePath(id), RuleBody(category, "MAT", 4)).status,
      200);
  // The counter has dropped from 10000 back to 1. A client editing just the prefix must therefore
  // send the current next_sequence along, or numbering starts again.
  EXPECT_EQ(PreviewOf(org_a(), category).at("code"), "MAT0001");
}

TEST_F(CodeRuleTest, InactiveOrMissingRulesAreNotAvailable) {
  int64_t category = Category(org_a(), Unique("CR"));
  // Having no usable rule is a normal answer, sent in a success envelope with available set to
  // false, and not an error.
  const json::value unavailable =
      json::object{{"available", false}, {"code", ""}};
  EXPECT_EQ(PreviewOf(org_a(), category), unavailable);

  json::object body = RuleBody(category, "INA", 3);
  body["status"] = "inactive";
  int64_t id = IDOf(Admin(org_a(), "POST", "/api/code-rules", body));
  EXPECT_EQ(PreviewOf(org_a(), category), unavailable);
  // Confirms that the rule exists and is stored as inactive. Without this, a create that failed
  // would give the same "unavailable" preview.
  EXPECT_EQ(
      Column("SELECT status FROM code_rules WHERE id = " + std::to_string(id)),
      "inactive");
  // Another organization never sees the rule.
  ASSERT_EQ(
      Admin(org_a(), "PUT", RulePath(id), RuleBody(category, "INA", 3)).status,
      200);
  // The PUT carried no status, so the rule went back to "active" and the preview now works: width
  // 3 turns 1 into 001.
  EXPECT_EQ(PreviewOf(org_a(), category).at("code"), "INA001");
  // Org B asks with org A's category id and gets the same answer as for a category without a rule,
  // so the id gives nothing away.
  EXPECT_EQ(PreviewOf(org_b(), category), unavailable);
}

TEST_F(CodeRuleTest, PreviewNeedsAPositiveCategoryID) {
  // Missing, empty, zero, negative, text and fractional values all get one message. "1.5" must not
  // be cut down to category 1.
  for (const char* query :
       {"", "?category_id=", "?category_id=0", "?category_id=-3",
        "?category_id=abc", "?category_id=1.5"}) {
    EXPECT_TRUE(IsFailure(Preview(member(), org_a(), query), 400,
                          "invalid category_id"))
        << query;
  }
}

TEST_F(CodeRuleTest, ValidationAndCategoryChecks) {
  int64_t category = Category(org_a(), Unique("CR"));
  // A real category, but of org B. It must be refused with the same message as the id 987654321,
  // which belongs to nobody.
  int64_t foreign = Category(org_b(), Unique("CR"));
  struct Case {
    json::object body;
    std::string message;
  };
  // Lengths 0 and 13 lie just outside the range of 1 to 12. A category id of 0 counts as missing
  // and gets the "required" message, while a positive id that cannot be used gets the message
  // about choosing a valid category.
  const Case cases[] = {
      {RuleBody(category, "MAT", 0),
       "sequence_length must be between 1 and 12"},
      {RuleBody(category, "MAT", 13),
       "sequence_length must be between 1 and 12"},
      {RuleBody(category, " \u3000", 4), "category_id and prefix are required"},
      {RuleBody(0, "MAT", 4), "category_id and prefix are required"},
      {RuleBody(foreign, "MAT", 4), "请选择有效的分类"},
      {RuleBody(987654321, "MAT", 4), "请选择有效的分类"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(IsFailure(Admin(org_a(), "POST", "/api/code-rules", c.body),
                          400, c.message))
        << json::serialize(c.body);
  }
  // Has to run before the valid create below, which adds a rule to this category. A count of 0
  // shows that the refused requests stored nothing.
  EXPECT_EQ(
      Column("SELECT COUNT(*) FROM code_rules WHERE category_id IN (" +
             std::to_string(category) + ", " + std::to_string(foreign) + ")"),
      "0");
  // Length 12 is the upper bound.
  EXPECT_EQ(Data(Admin(org_a(), "POST", "/api/code-rules",
                       RuleBody(category, "L", 12)),
                 201)
                .at("sequence_length"),
            12);
}

TEST_F(CodeRuleTest, OneRulePerCategory) {
  // Two categories are needed: first holds a rule from the start, and second holds the one that is
  // later moved.
  int64_t first = Category(org_a(), Unique("CR"));
  int64_t second = Category(org_a(), Unique("CR"));
  ASSERT_EQ(
      Admin(org_a(), "POST", "/api/code-rules", RuleBody(first, "A", 4)).status,
      201);
  int64_t moving =
      IDOf(Admin(org_a(), "POST", "/api/code-rules", RuleBody(second, "B", 4)));

  // The new prefix "C" differs from "A", so the conflict comes from the category and not from the
  // prefix.
  EXPECT_TRUE(IsFailure(
      Admin(org_a(), "POST", "/api/code-rules", RuleBody(first, "C", 4)), 400,
      kDuplicate));
  // Moving a rule onto a category that has one is refused the same way.
  EXPECT_TRUE(IsFailure(
      Admin(org_a(), "PUT", RulePath(moving), RuleBody(first, "B", 4)), 400,
      kDuplicate));
}

TEST_F(CodeRuleTest, UpdatesAreScopedToTheOrganization) {
  int64_t category = Category(org_a(), Unique("CR"));
  int64_t id = IDOf(
      Admin(org_a(), "POST", "/api/code-rules", RuleBody(category, "S", 4)));
  // This category is valid for org B. In the first request below the rule id is thus the one thing
  // that can be wrong, which explains the 404.
  int64_t foreign_category = Category(org_b(), Unique("CR"));
  // Through org B the rule does not exist, whatever category is named.
  EXPECT_TRUE(IsFailure(
      Admin(org_b(), "PUT", RulePath(id), RuleBody(foreign_category, "S", 4)),
      404, kNotFound));
  // Checks that the refused update did not move the rule to the other category.
  EXPECT_EQ(Column("SELECT category_id FROM code_rules WHERE id = " +
                   std::to_string(id)),
            std::to_string(category));
  // Through org A the rule is found, so the answer changes from 404 to 400 for naming a category
  // of another organization.
  EXPECT_TRUE(IsFailure(
      Admin(org_a(), "PUT", RulePath(id), RuleBody(foreign_category, "S", 4)),
      400, "请选择有效的分类"));
}

TEST_F(CodeRuleTest, ListJoinsCategoriesOrderedByCategoryCode) {
  int64_t organization = NewOrganization();
  EXPECT_EQ(Data(Admin(organization, "GET", "/api/code-rules")), json::array{});
  // Created in the order Z, M, A, so a list in insertion order would fail. The prefix is "P" plus
  // the code, which ties each rule to its category in the comparison below.
  for (const char* code : {"Z", "M", "A"}) {
    int64_t category = Category(organization, code);
    ASSERT_EQ(Admin(organization, "POST", "/api/code-rules",
                    RuleBody(category, std::string("P") + code, 4))
                  .status,
              201);
  }
  // Org A is shared, and its rules depend on which tests ran before. Ownership is checked here
  // instead of exact contents.
  json::value of_a = Data(Call(member(), org_a(), "GET", "/api/code-rules"));
  for (const json::value& rule : of_a.as_array()) {
    EXPECT_EQ(rule.at("organization_id"), org_a());
  }
  std::vector<std::string> seen;
  json::value listed = Data(Admin(organization, "GET", "/api/code-rules"));
  for (const json::value& rule : listed.as_array()) {
    // Joins code, name and prefix into one string such as "A/Name A/PA". One comparison then
    // covers the order, the joined category fields and the pairing of rule and category.
    seen.push_back(std::string(rule.at("category_code").as_string()) + "/" +
                   std::string(rule.at("category_name").as_string()) + "/" +
                   std::string(rule.at("prefix").as_string()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A/Name A/PA", "M/Name M/PM",
                                            "Z/Name Z/PZ"}));
}

TEST_F(CodeRuleTest, OnlyAdministratorsWriteRules) {
  int64_t category = Category(org_a(), Unique("CR"));
  // The category is valid and has no rule yet, so the role is what causes the refusal.
  EXPECT_TRUE(IsFailure(Call(member(), org_a(), "POST", "/api/code-rules",
                             RuleBody(category, "M", 4)),
                        403, "admin access required"));
  EXPECT_TRUE(IsFailure(Call(member(), org_a(), "PUT", "/api/code-rules/1",
                             RuleBody(category, "M", 4)),
                        403, "admin access required"));
  EXPECT_EQ(Call(member(), org_a(), "GET", "/api/code-rules").status, 200);
}

}  // namespace
}  // namespace masterdatatest
