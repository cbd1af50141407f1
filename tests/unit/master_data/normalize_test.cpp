/*
 * Checks how texts, units and partners are trimmed, given defaults and validated, and how partner
 * categories are converted to and from a comma-separated text. The normalize functions change the
 * record they receive and return a status, so the tests inspect both. Partner supplies a record
 * with just the two role flags set, since normalizePartner refuses one that has neither.
 */
#include "service/normalize.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/master_data.h"
#include "model/partner.h"
#include "repository/partner.h"
#include "service/admin_master.h"
#include "service/partner.h"

namespace {

using Categories = std::optional<std::vector<std::string>>;

model::BusinessPartner Partner(bool supplier, bool customer) {
  model::BusinessPartner partner;
  partner.IsSupplier = supplier;
  partner.IsCustomer = customer;
  return partner;
}

// Blanks inside the text stay, as in "a b". The no-break space U+00A0 and the full-width U+3000
// take several bytes in UTF-8, so they must be removed as whole characters without harming the
// Chinese text beside them.
TEST(TrimSpaceTest, RemovesAsciiAndFullWidthBlanksOnly) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"  A-01  ", "A-01"},
      {"\t\r\nA\n", "A"},
      {"\u3000\u00A0螺丝\u3000", "螺丝"},
      {"a b", "a b"},
      {" \u3000 ", ""},
      {"", ""},
      {"中文", "中文"},
  };
  for (const Case& c : cases) {
    // TrimSpace edits its argument, so each case works on a copy and keeps the input for the
    // failure message.
    std::string text = c.in;
    service::TrimSpace(text);
    EXPECT_EQ(text, c.want) << "[" << c.in << "]";
  }
}

TEST(NormalizeUnitTest, PrecisionRangeIsCheckedAfterTrimming) {
  struct Case {
    int precision;
    bool ok;
  };
  const Case cases[] = {{0, true}, {6, true}, {-1, false}, {7, false}};
  for (const Case& c : cases) {
    model::Unit unit;
    unit.Code = " kg ";
    unit.Name = " 千克 ";
    unit.PrecisionScale = c.precision;
    util::Status normalized = service::normalizeUnit(unit);
    EXPECT_EQ(bool(normalized), c.ok) << c.precision;
    if (!normalized) {
      EXPECT_EQ(normalized.error().text(),
                "precision_scale must be between 0 and 6");
    }
    // Checked for refused units too: by the time the precision fails, the texts have been trimmed
    // and the status filled in, so a refused unit does not come back unchanged.
    EXPECT_EQ(unit.Code, "kg");
    EXPECT_EQ(unit.Name, "千克");
    EXPECT_EQ(unit.Status, "active");
  }
}

// The first occurrence of a category decides its place and nothing is sorted. An absent list and
// an empty one remain distinct results.
TEST(NormalizePartnerTest, CategoriesAreCheckedAndDeduplicatedInOrder) {
  struct Case {
    const char* name;
    Categories in;
    Categories want;
  };
  const Case cases[] = {
      {"absent stays absent", std::nullopt, std::nullopt},
      {"empty stays empty", std::vector<std::string>{},
       std::vector<std::string>{}},
      {"duplicates dropped",
       std::vector<std::string>{"material", "material", "finished_product"},
       std::vector<std::string>{"material", "finished_product"}},
      {"first-given order kept",
       std::vector<std::string>{"finished_product", "material",
                                "finished_product"},
       std::vector<std::string>{"finished_product", "material"}},
  };
  for (const Case& c : cases) {
    // Only the customer role is set, yet both lists are expected to be cleaned: the treatment of
    // categories does not depend on the roles.
    model::BusinessPartner partner = Partner(false, true);
    partner.SupplierCategories = c.in;
    partner.CustomerCategories = c.in;
    ASSERT_TRUE(service::normalizePartner(partner)) << c.name;
    EXPECT_EQ(partner.SupplierCategories, c.want) << c.name;
    EXPECT_EQ(partner.CustomerCategories, c.want) << c.name;
  }

  // Matching is exact, without trimming or folding of case. A valid entry precedes the bad one, so
  // the check has to look beyond the first element, and the list belongs to the role that is not
  // set.
  for (std::string bad : {"other", "Material", " material", ""}) {
    model::BusinessPartner partner = Partner(true, false);
    partner.CustomerCategories = std::vector<std::string>{"material", bad};
    util::Status normalized = service::normalizePartner(partner);
    ASSERT_FALSE(normalized) << "[" << bad << "]";
    EXPECT_EQ(normalized.error().text(),
              "业务分类只能选择物料级（生产）或成品级（经营买卖）");
  }
}

TEST(NormalizePartnerTest, RolesAndTheirStatuses) {
  model::BusinessPartner none = Partner(false, false);
  util::Status refused = service::normalizePartner(none);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "at least one partner role is required");

  // Code and legal name lose their outer blanks, whereas the contact name keeps them. The empty
  // supplier status becomes active because that role is set.
  model::BusinessPartner supplier = Partner(true, false);
  supplier.PartnerCode = " P1 ";
  supplier.LegalName = "\u3000Acme Ltd ";
  supplier.ContactName = " kept ";
  supplier.CustomerStatus = "blocked";
  ASSERT_TRUE(service::normalizePartner(supplier));
  EXPECT_EQ(supplier.PartnerCode, "P1");
  EXPECT_EQ(supplier.LegalName, "Acme Ltd");
  EXPECT_EQ(supplier.ContactName, " kept ");
  EXPECT_EQ(supplier.SupplierStatus, "active");
  // The status of a role that is not set is stored as sent.
  EXPECT_EQ(supplier.CustomerStatus, "blocked");

  // The mirror case: a status given for a set role is kept, and the unset supplier role gets no
  // default.
  model::BusinessPartner customer = Partner(false, true);
  customer.CustomerStatus = "on_hold";
  ASSERT_TRUE(service::normalizePartner(customer));
  EXPECT_EQ(customer.SupplierStatus, "");
  EXPECT_EQ(customer.CustomerStatus, "on_hold");
}

TEST(PartnerCategoryColumnTest, SplitsAndJoins) {
  // An empty column means no categories, not a list holding one empty string.
  EXPECT_EQ(repository::splitPartnerCategories(""), std::vector<std::string>{});
  // The extra parentheses are needed because the preprocessor does not group by braces; the comma
  // between the elements would otherwise split the macro argument.
  EXPECT_EQ(repository::splitPartnerCategories("finished_product,material"),
            (std::vector<std::string>{"finished_product", "material"}));
  // Absent stays absent while an empty list becomes an empty text, so the two can still be told
  // apart after joining.
  EXPECT_EQ(repository::optionalPartnerCategories(std::nullopt), std::nullopt);
  EXPECT_EQ(repository::optionalPartnerCategories(std::vector<std::string>{}),
            std::optional<std::string>(""));
  EXPECT_EQ(repository::optionalPartnerCategories(
                std::vector<std::string>{"material", "finished_product"}),
            std::optional<std::string>("material,finished_product"));
}

}  // namespace
