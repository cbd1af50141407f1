// Business partners over HTTP.
#include <string>
#include <vector>

#include "master_data_fixture.h"

namespace masterdatatest {
namespace {

namespace json = boost::json;

// Sends partner requests over HTTP as the administrator and checks both the answers and the rows
// behind them. A partner spans two tables, an identity row in business_partners and an
// organization row in organization_partners, and the identity row is written first. The helpers
// follow that path: Body builds a small request, Create posts it, Stored reads the joined rows by
// SQL, and Codes reduces a list answer to its codes. Tests that compare whole lists create an
// organization of their own, because rows in org_a and org_b stay behind for the other tests.
class PartnerTest : public MasterDataTest {
 protected:
  // Holds just the code, the name and the two roles; a test adds the keys it is about. With both
  // roles false the body is one the server refuses.
  static json::object Body(const std::string& code, bool supplier,
                           bool customer) {
    return {{"partner_code", code},
            {"legal_name", "Legal " + code},
            {"is_supplier", supplier},
            {"is_customer", customer}};
  }
  static HttpResponse Create(int64_t organization, const json::object& body) {
    return Admin(organization, "POST", "/api/partners", body);
  }
  static std::string Path(int64_t id) {
    return "/api/partners/" + std::to_string(id);
  }
  // Stored columns of organization_partners joined with business_partners,
  // NULL shown as "<null>".
  static std::string Stored(int64_t id, const std::string& columns) {
    // CONCAT_WS skips NULL arguments, so a nullable column must arrive wrapped in IFNULL or the
    // later fields move left unnoticed. The columns go into the statement as written and must use
    // the aliases op and bp.
    return Column("SELECT CONCAT_WS('|', " + columns +
                  ") FROM organization_partners op JOIN business_partners bp "
                  "ON bp.id = op.business_partner_id WHERE op.id = " +
                  std::to_string(id))
        .value_or("<no row>");
  }
  static std::vector<std::string> Codes(int64_t organization,
                                        const std::string& query) {
    // Keeps the order of the answer, so comparing the result checks the sorting as well as the
    // selection. The query is either empty or starts with its own question mark.
    std::vector<std::string> codes;
    json::value data =
        Data(Admin(organization, "GET", "/api/partners" + query));
    for (const json::value& item : data.at("items").as_array()) {
      codes.emplace_back(item.at("partner_code").as_string());
    }
    return codes;
  }
};

TEST_F(PartnerTest, CreateWritesBothRowsAndNullsEmptyTexts) {
  std::string code = Unique("SUP");
  json::object body = Body("  " + code + " ", true, false);
  body["legal_name"] = " 上海紧固件有限公司 ";
  // Only the code and the legal name lose their outer spaces; this text must come back with both
  // of its spaces.
  body["contact_name"] = " 张三 ";
  body["contact_phone"] = "";
  // The repeated category must be stored once, with the first occurrences in order:
  // material,finished_product.
  body["supplier_categories"] =
      json::array{"material", "material", "finished_product"};
  // An id in the body has to be ignored in favour of a generated one.
  body["id"] = 777;
  HttpResponse r = Create(org_a(), body);
  json::value data = Data(r, 201);
  EXPECT_EQ(identitytest::Body(r)["message"], "Partner created successfully");
  int64_t id = data.at("id").as_int64();
  int64_t identity = data.at("business_partner_id").as_int64();
  EXPECT_NE(id, 777);
  // Comparing the whole object also catches a surplus or missing key. The supplier status becomes
  // active without being sent, while the status of the role not taken stays empty.
  EXPECT_EQ(data, json::value(json::object{
                      {"id", id},
                      {"organization_id", org_a()},
                      {"business_partner_id", identity},
                      {"partner_code", code},
                      {"legal_name", "上海紧固件有限公司"},
                      {"unified_credit_code", ""},
                      {"contact_name", " 张三 "},
                      {"contact_phone", ""},
                      {"address", ""},
                      {"is_supplier", true},
                      {"is_customer", false},
                      {"supplier_status", "active"},
                      {"customer_status", ""},
                      {"supplier_categories", {"material", "finished_product"}},
                      {"customer_categories", nullptr},
                      {"settlement_currency", ""},
                      {"payment_terms", ""}}));

  // The brackets tell an empty text from NULL: an empty text gives [], while CONCAT over NULL is
  // NULL and CONCAT_WS would drop the field.
  EXPECT_EQ(Stored(id,
                   "op.organization_id, bp.id, op.partner_code, "
                   "IFNULL(bp.contact_phone, '<null>'), "
                   "IFNULL(bp.unified_credit_code, '<null>'), "
                   "IFNULL(op.customer_status, '<null>'), "
                   "IFNULL(op.settlement_currency, '<null>'), "
                   "op.supplier_categories, "
                   "CONCAT('[', op.customer_categories, ']')"),
            std::to_string(org_a()) + "|" + std::to_string(identity) + "|" +
                code +
                "|<null>|<null>|<null>|<null>|material,finished_product|[]");

  // Read back through the list, NULLs come back as empty texts.
  json::value listed =
      Data(Admin(org_a(), "GET", "/api/partners?limit=100")).at("items");
  // Without this flag the test would pass when the new partner is not listed at all, since no
  // expectation in the loop would run.
  bool found = false;
  for (const json::value& item : listed.as_array()) {
    if (item.at("id") != id) continue;
    found = true;
    EXPECT_EQ(item.at("contact_phone"), "");
    // The list answers an empty array here, where the answer to the creation had null.
    EXPECT_EQ(item.at("customer_categories"), json::array{});
  }
  EXPECT_TRUE(found);
}

TEST_F(PartnerTest, CreateRejectsInvalidPartners) {
  struct Case {
    json::object body;
    std::string message;
  };
  json::object bad_category = Body(Unique("P"), false, true);
  // One unknown category refuses the whole list, even next to a valid one.
  bad_category["customer_categories"] = json::array{"material", "other"};
  json::object no_role = Body(Unique("P"), false, false);
  json::object blank_code = Body(" ", true, false);
  json::object blank_name = Body(Unique("P"), true, false);
  // The ideographic space counts as blank too, so trimming that knew only ASCII spaces would let
  // this name through.
  blank_name["legal_name"] = "\u3000";
  const Case cases[] = {
      {no_role, "at least one partner role is required"},
      {bad_category, "业务分类只能选择物料级（生产）或成品级（经营买卖）"},
      {blank_code, "partner_code and legal_name are required"},
      {blank_name, "partner_code and legal_name are required"},
  };
  // Counts the identity rows of every organization, so it is taken after the bodies are ready and
  // directly before the refused requests.
  std::string before = *Column("SELECT COUNT(*) FROM business_partners");
  for (const Case& c : cases) {
    EXPECT_TRUE(IsFailure(Create(org_a(), c.body), 400, c.message))
        << json::serialize(c.body);
  }
  EXPECT_EQ(*Column("SELECT COUNT(*) FROM business_partners"), before);
}

TEST_F(PartnerTest, FailedSecondInsertLeavesNoIdentityBehind) {
  // Body derives the legal name from the code, here 6 + 80 = 86 characters. That has to fit its
  // own column, or the first insert would fail and the test would prove nothing about the second.
  std::string before = *Column("SELECT COUNT(*) FROM business_partners");
  // Longer than the partner code column allows: the second insert fails.
  HttpResponse r = Create(org_a(), Body(std::string(80, 'X'), true, false));
  EXPECT_EQ(r.status, 400) << r.body;
  // The identity row was inserted before the failure, so an unchanged count means it was rolled
  // back.
  EXPECT_EQ(*Column("SELECT COUNT(*) FROM business_partners"), before);
}

TEST_F(PartnerTest, UpdateKeepsAbsentCategoryListsAndReplacesPresentOnes) {
  std::string code = Unique("UPD");
  json::object body = Body(code, true, true);
  body["supplier_categories"] = json::array{"material"};
  body["customer_categories"] = json::array{"finished_product"};
  body["contact_phone"] = "021-1234";
  int64_t id = IDOf(Create(org_a(), body));
  // Read after each of the two updates, so that one expected text shows what changed and what was
  // kept.
  const std::string columns =
      "op.partner_code, bp.legal_name, IFNULL(bp.contact_phone, '<null>'), "
      "CONCAT('[', op.supplier_categories, ']'), "
      "CONCAT('[', op.customer_categories, ']'), "
      "IFNULL(op.customer_status, '<null>')";

  // Absent lists keep their values; the code in the body is echoed only.
  json::object update = Body("OTHER-CODE", true, true);
  update["legal_name"] = " Renamed ";
  // An empty text clears the phone to NULL, unlike an absent category list, which keeps its value.
  update["contact_phone"] = "";
  HttpResponse r = Admin(org_a(), "PUT", Path(id), update);
  json::value data = Data(r);
  EXPECT_EQ(data.at("partner_code"), "OTHER-CODE");
  EXPECT_EQ(data.at("legal_name"), "Renamed");
  EXPECT_EQ(data.at("id"), id);
  // The row still has its first code although the answer said OTHER-CODE. The customer status
  // stays active without being in the body.
  EXPECT_EQ(Stored(id, columns),
            code + "|Renamed|<null>|[material]|[finished_product]|active");

  // A present list replaces, even an empty one; null counts as absent.
  update["supplier_categories"] = json::array{};
  update["customer_categories"] = nullptr;
  // Giving up the customer role with an empty status stores NULL, yet the customer categories
  // survive because their list was null.
  update["is_customer"] = false;
  update["customer_status"] = "";
  ASSERT_EQ(Admin(org_a(), "PUT", Path(id), update).status, 200);
  EXPECT_EQ(Stored(id, columns),
            code + "|Renamed|<null>|[]|[finished_product]|<null>");
}

TEST_F(PartnerTest, UpdateFailuresChangeNothing) {
  std::string code = Unique("KEEP");
  int64_t id = IDOf(Create(org_a(), Body(code, true, false)));
  const std::string columns = "bp.legal_name, op.supplier_status";
  std::string before = Stored(id, columns);

  // The administrator may act in org_b, so the refusal comes from the row belonging to org_a and
  // not from missing rights.
  EXPECT_TRUE(
      IsFailure(Admin(org_b(), "PUT", Path(id), Body(code, true, false)), 404,
                kNotFound));
  json::object blank = Body(code, true, false);
  blank["legal_name"] = " ";
  // The message names the legal name alone, since an update does not write the code.
  EXPECT_TRUE(IsFailure(Admin(org_a(), "PUT", Path(id), blank), 400,
                        "legal_name is required"));
  // The identity row is written first; a failing second statement must not
  // leave it changed.
  json::object too_long = Body(code, true, false);
  // A valid name, so the first statement succeeds; the 40-character status then makes the second
  // one fail.
  too_long["legal_name"] = "Half-written";
  too_long["supplier_status"] = std::string(40, 's');
  EXPECT_EQ(Admin(org_a(), "PUT", Path(id), too_long).status, 400);
  // One comparison covers the three refused updates above it.
  EXPECT_EQ(Stored(id, columns), before);

  EXPECT_TRUE(IsFailure(
      Admin(org_a(), "PUT", "/api/partners/0", Body(code, true, false)), 400,
      "invalid id"));
}

TEST_F(PartnerTest, ListFiltersByRoleAndCategory) {
  int64_t organization = NewOrganization();
  // ASSERT_EQ returns from the function around it, so the lambda must return void, and a failure
  // ends only this call, not the test.
  auto create = [&](const std::string& code, bool supplier, bool customer,
                    json::array supplier_categories,
                    json::array customer_categories) {
    json::object body = Body(code, supplier, customer);
    body["supplier_categories"] = supplier_categories;
    body["customer_categories"] = customer_categories;
    ASSERT_EQ(Create(organization, body).status, 201);
  };
  // P1 is no customer but has a customer category. A supplier filter must ignore it and treat P1
  // as unclassified; P3 is the mirror image.
  create("P1", true, false, {}, {"material"});
  create("P2", true, true, {"material"}, {"finished_product", "material"});
  create("P3", false, true, {"finished_product"}, {});
  create("P4", true, false, {"finished_product", "material"}, {});
  // Another organization's partner matches every filter but never shows.
  json::object foreign = Body("P0", true, true);
  foreign["supplier_categories"] = json::array{"material"};
  ASSERT_EQ(Create(org_b(), foreign).status, 201);

  struct Case {
    std::string query;
    std::vector<std::string> want;
  };
  // The category is looked up in the list of the role asked for: P2 supplies material, so it is
  // missing under supplier and finished_product although its customer list has that value. Role
  // and search must both match, and %25 arrives as a plain percent sign.
  const Case cases[] = {
      {"", {"P1", "P2", "P3", "P4"}},
      {"?role=supplier", {"P1", "P2", "P4"}},
      {"?role=customer", {"P2", "P3"}},
      {"?role=supplier&category=unclassified", {"P1"}},
      {"?role=customer&category=unclassified", {"P3"}},
      {"?role=supplier&category=material", {"P2", "P4"}},
      {"?role=customer&category=material", {"P2"}},
      {"?role=supplier&category=finished_product", {"P4"}},
      // The search looks into code and legal name, case-blind; the wildcards
      // mean themselves, and another organization's match stays hidden.
      {"?search=P2", {"P2"}},
      {"?search=legal%20p", {"P1", "P2", "P3", "P4"}},
      {"?role=supplier&search=Legal%20P3", {}},
      {"?search=P_", {}},
      {"?search=%25", {}},
      {"?search=P0", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Codes(organization, c.query), c.want) << c.query;
  }

  // A category needs a role to say which list is meant, and a comma-separated pair is refused as
  // one unknown value.
  const std::pair<std::string, std::string> failures[] = {
      {"?role=vendor", "role must be supplier or customer"},
      {"?category=material", "业务分类筛选需要指定客户或供应商"},
      {"?role=supplier&category=other", "invalid partner category"},
      {"?role=customer&category=material,finished_product",
       "invalid partner category"},
  };
  for (const auto& [query, message] : failures) {
    EXPECT_TRUE(IsFailure(Admin(organization, "GET", "/api/partners" + query),
                          400, message))
        << query;
  }
}

TEST_F(PartnerTest, ListPagesInPartnerCodeOrder) {
  int64_t organization = NewOrganization();
  // Created out of order, so that creation order cannot pass for code order.
  for (const char* code : {"C", "A", "E", "B", "D"}) {
    ASSERT_EQ(Create(organization, Body(code, true, false)).status, 201);
  }
  // Skipping A and B leaves C and D on the page; 2 + 2 is below the total of 5, so more follows.
  json::value page =
      Data(Admin(organization, "GET", "/api/partners?limit=2&offset=2"));
  EXPECT_EQ(page.at("limit"), 2);
  EXPECT_EQ(page.at("offset"), 2);
  EXPECT_EQ(page.at("total"), 5);
  EXPECT_EQ(page.at("has_more"), true);
  EXPECT_EQ(Codes(organization, "?limit=2&offset=2"),
            (std::vector<std::string>{"C", "D"}));
  EXPECT_EQ(Codes(organization, "?limit=2&offset=4"),
            (std::vector<std::string>{"E"}));

  // A limit that is no number falls back to 20 instead of failing.
  json::value empty =
      Data(Admin(NewOrganization(), "GET", "/api/partners?limit=abc"));
  EXPECT_EQ(empty, json::value(json::object{{"items", json::array{}},
                                            {"limit", 20},
                                            {"offset", 0},
                                            {"total", 0},
                                            {"has_more", false}}));
}

TEST_F(PartnerTest, AdministratorsOnlyAfterTheOrganizationCheck) {
  EXPECT_TRUE(IsFailure(Call(member(), org_a(), "GET", "/api/partners"), 403,
                        "admin access required"));
  EXPECT_TRUE(IsFailure(Call(member(), org_a(), "POST", "/api/partners",
                             Body(Unique("M"), true, false)),
                        403, "admin access required"));
  // The member lacks administrator rights as well, so 400 instead of 403 shows that the
  // organization is checked first.
  HttpResponse no_organization =
      Call(member(), std::nullopt, "GET", "/api/partners");
  EXPECT_EQ(no_organization.status, 400) << no_organization.body;
}

}  // namespace
}  // namespace masterdatatest
