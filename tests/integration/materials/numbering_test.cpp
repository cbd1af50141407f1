// Numbering by a category's code rule when the previewed code is taken.
#include <cctype>
#include <string>

#include "material_fixture.h"

namespace materialtest {
namespace {

using identitytest::IsFailure;

class NumberingTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (IsSkipped()) return;
    category_ = NewCategories(org_a()).sub;
    // Codes are unique across the organization's categories, so each test
    // numbers with a prefix of its own.
    prefix_ = Unique("P") + "-";
    rule_ = NewRule(org_a(), category_, prefix_, 4);
    manual_category_ = NewCategories(org_a()).sub;
  }

  std::string Code(int number) const {
    std::string digits = std::to_string(number);
    return prefix_ +
           std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
  }
  std::string Counter() const {
    return Scalar("SELECT next_sequence FROM code_rules WHERE id = " +
                  std::to_string(rule_));
  }
  // Creates in the rule's category with `code`; the stored code.
  std::string CreateWith(const std::string& code) {
    json::value code_of =
        Created(org_a(), MaterialBody(category_, code))["material_code"];
    return code_of.is_string() ? std::string(code_of.as_string()) : "";
  }
  // A material typed by hand in a category without a rule.
  void TakeByHand(const std::string& code) {
    Created(org_a(), MaterialBody(manual_category_, code));
  }
  void SetCounter(const std::string& next) {
    db().Exec("UPDATE code_rules SET next_sequence = " + next +
              " WHERE id = " + std::to_string(rule_));
  }

  int64_t category_ = 0;
  int64_t manual_category_ = 0;
  int64_t rule_ = 0;
  std::string prefix_;
};

TEST_F(NumberingTest, PreviewedCodeTakesTheFirstFreeNumber) {
  EXPECT_EQ(Preview(org_a(), category_), Code(1));
  EXPECT_EQ(CreateWith(Code(1)), Code(1));
  EXPECT_EQ(Counter(), "2");

  // Taken codes are skipped for good; the counter ends one past the number
  // used.
  TakeByHand(Code(2));
  TakeByHand(Code(3));
  EXPECT_EQ(Preview(org_a(), category_), Code(2));
  EXPECT_EQ(CreateWith(Code(2)), Code(4));
  EXPECT_EQ(Counter(), "5");

  // A stored code equal to a candidate only under the column's collation
  // (another letter case) is taken as well.
  std::string lowered = Code(5);
  for (char& c : lowered) c = char(std::tolower(c));
  TakeByHand(lowered);
  EXPECT_EQ(CreateWith(Code(5)), Code(6));
  EXPECT_EQ(Counter(), "7");

  // An update without next_sequence restarts the rule at 1: every taken
  // code from 1 on is passed over.
  ASSERT_EQ(Admin(org_a(), "PUT", "/api/code-rules/" + std::to_string(rule_),
                  json::object{{"category_id", category_},
                               {"prefix", prefix_},
                               {"sequence_length", 4}})
                .status,
            200);
  EXPECT_EQ(Preview(org_a(), category_), Code(1));
  EXPECT_EQ(CreateWith(Code(1)), Code(7));
  EXPECT_EQ(Counter(), "8");
}

TEST_F(NumberingTest, AnyOtherCodeIsUsedAsTyped) {
  SetCounter("3");
  struct Case {
    const char* what;
    std::string code;
  } cases[] = {
      {"hand-typed", Unique("HAND")},
      {"another letter case", "p" + Code(3).substr(1)},
      {"trailing blank", Code(4) + " "},
      {"an earlier number", Code(1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateWith(c.code), c.code) << c.what;
    EXPECT_EQ(Counter(), "3") << c.what;
  }

  // An inactive rule numbers nothing, even with its own preview.
  db().Exec("UPDATE code_rules SET status = 'paused' WHERE id = " +
            std::to_string(rule_));
  EXPECT_EQ(CreateWith(Code(5)), Code(5));
  EXPECT_EQ(Counter(), "3");
}

TEST_F(NumberingTest, ExhaustionFailsAndWritesNothing) {
  // 1000 codes from the counter on are taken.
  std::string values;
  for (int n = 1; n <= 1000; ++n) {
    if (!values.empty()) values += ", ";
    values += "(" + std::to_string(org_a()) + ", '" + Code(n) +
              "', 'taken', '', '', 'active', 1)";
  }
  db().Exec(
      "INSERT INTO materials (organization_id, material_code, name, spec, "
      "unit, status, version) VALUES " +
      values);
  std::string exhausted = "编码规则 " + prefix_ + " 的可用流水号已用尽";
  auto count_named = [&](const std::string& name) {
    return Scalar("SELECT COUNT(*) FROM materials WHERE name = '" + name + "'");
  };

  EXPECT_TRUE(IsFailure(
      CreateMaterial(org_a(), MaterialBody(category_, Code(1), "none")), 500,
      exhausted));
  EXPECT_EQ(Counter(), "1");
  EXPECT_EQ(count_named("none"), "0");

  // One more number and the probe finds it.
  db().Exec("DELETE FROM materials WHERE material_code = '" + Code(1000) + "'");
  EXPECT_EQ(CreateWith(Code(1)), Code(1000));
  EXPECT_EQ(Counter(), "1001");

  // The counter never passes the largest number.
  SetCounter("9223372036854775807");
  EXPECT_TRUE(IsFailure(
      CreateMaterial(
          org_a(),
          MaterialBody(category_, prefix_ + "9223372036854775807", "none")),
      500, exhausted));
  EXPECT_EQ(count_named("none"), "0");
  SetCounter("9223372036854775806");
  EXPECT_EQ(CreateWith(prefix_ + "9223372036854775806"),
            prefix_ + "9223372036854775806");
  EXPECT_EQ(Counter(), "9223372036854775807");
}

TEST_F(NumberingTest, StalePreviewMeetsTheManualPath) {
  EXPECT_EQ(CreateWith(Code(1)), Code(1));
  EXPECT_TRUE(
      IsFailure(CreateMaterial(org_a(), MaterialBody(category_, Code(1))), 400,
                kDuplicateCode));
  EXPECT_EQ(Counter(), "2");
}

}  // namespace
}  // namespace materialtest
