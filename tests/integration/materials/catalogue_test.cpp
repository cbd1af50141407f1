// Creating, reading, listing, editing, obsoleting and restoring materials.
#include <string>
#include <vector>

#include "material_fixture.h"

namespace materialtest {
namespace {

using identitytest::Body;
using identitytest::IsFailure;
using identitytest::Keys;

// Exercises the material routes and follows records by their version, which starts at 1, rises
// with an accepted update, obsolete or restore, and stays put on a refusal. A material has to be
// filed under an active subcategory of its own organization, so the tests create categories, and
// units where needed, before the material. Inactive units and a row filed under a top-level
// category are set up by SQL. Refusals run from tables of small deviations whose exact messages
// are compared, and tests of whole lists use a new organization so that other rows cannot show up.
constexpr char kInvalidCategory[] = "请选择有效的小类类型";
// One text answers a zero, an inactive and a foreign unit, so the message does not tell which of
// them applied.
constexpr char kInvalidUnit[] = "请选择有效的单位";

// Builds one line of a validation message; callers join several with a newline. For the record
// CreateMaterialRequest, the field CategoryID and the tag gt it gives: Key:
// 'CreateMaterialRequest.CategoryID' Error:Field validation for 'CategoryID' failed on the 'gt'
// tag.
std::string RequiredLine(const std::string& record, const std::string& field,
                         const std::string& tag = "required") {
  return "Key: '" + record + "." + field + "' Error:Field validation for '" +
         field + "' failed on the '" + tag + "' tag";
}

TEST_F(MaterialTest, CreateAnswersTheStoredMaterial) {
  Categories categories = NewCategories(org_a());
  int64_t unit = NewUnit(org_a());

  json::object plain = MaterialBody(categories.sub, Unique("M"));
  plain["organization_id"] = org_b();  // the context decides
  HttpResponse r = CreateMaterial(org_a(), plain);
  json::object created = Data(r, 201).as_object();
  EXPECT_EQ(Body(r)["message"], "Material created successfully");
  // Null and empty optional fields are left out.
  EXPECT_EQ(Keys(created),
            (std::vector<std::string>{"id", "organization_id", "material_code",
                                      "name", "category_id", "unit", "status",
                                      "version", "created_at", "updated_at"}));
  EXPECT_EQ(created["organization_id"], org_a());
  EXPECT_EQ(created["unit"], "pcs");
  EXPECT_EQ(created["status"], "active");
  EXPECT_EQ(created["version"], 1);
  // Reading must give exactly what the creation answered, timestamps included.
  EXPECT_EQ(Get(org_a(), created["id"].as_int64()), created);

  // Angle brackets and Chinese text have to come back exactly as sent.
  json::object full = MaterialBody(categories.sub, Unique("M"), "<六角>螺栓");
  full["unit"] = "kg";
  full["spec"] = "M8 x 30";
  full["material_image"] = "/uploads/1_2.png";
  full["manufacturer_model"] = "HX-8";
  full["base_unit_id"] = unit;
  json::object stored = Created(org_a(), full);
  // The optional fields appear at fixed places between the others, not at the end.
  EXPECT_EQ(Keys(stored), (std::vector<std::string>{
                              "id", "organization_id", "material_code", "name",
                              "material_image", "spec", "manufacturer_model",
                              "category_id", "base_unit_id", "unit", "status",
                              "version", "created_at", "updated_at"}));
  for (const char* key :
       {"material_code", "name", "unit", "spec", "material_image",
        "manufacturer_model", "base_unit_id", "category_id"}) {
    // Looking up a missing key with [] inserts null, so a field left out of the answer fails this
    // comparison instead of throwing.
    EXPECT_EQ(stored[key], full[key]) << key;
  }
}

TEST_F(MaterialTest, CreateRefusesBadBodiesCategoriesAndUnits) {
  Categories mine = NewCategories(org_a());
  Categories foreign = NewCategories(org_b());
  Categories dormant = NewCategories(org_a());
  // Asserted, because a subcategory that stayed active would make the inactive case below test
  // nothing.
  ASSERT_EQ(Admin(org_a(), "PUT",
                  "/api/material-categories/" + std::to_string(dormant.sub),
                  json::object{{"name", "停用"},
                               {"parent_id", dormant.top},
                               {"status", "inactive"}})
                .status,
            200);
  int64_t foreign_unit = NewUnit(org_b());
  int64_t inactive_unit = NewUnit(org_a());
  db().Exec("UPDATE units SET status = 'inactive' WHERE id = " +
            std::to_string(inactive_unit));

  const std::string record = "CreateMaterialRequest";
  // Each case changes a valid body. Empty texts count as missing, and three missing fields give
  // three lines in field order. A category of zero fails on gt, not on required, so a present zero
  // is told apart from an absent key. Top-level, inactive and foreign categories share one
  // message.
  struct Case {
    const char* what;
    json::object changes;  // applied to a valid body; null removes the key
    std::string message;
  } cases[] = {
      {"nothing required",
       {{"material_code", ""}, {"name", ""}, {"category_id", nullptr}},
       RequiredLine(record, "MaterialCode") + "\n" +
           RequiredLine(record, "Name") + "\n" +
           RequiredLine(record, "CategoryID")},
      {"category zero",
       {{"category_id", 0}},
       RequiredLine(record, "CategoryID", "gt")},
      {"top-level category", {{"category_id", mine.top}}, kInvalidCategory},
      {"inactive subcategory",
       {{"category_id", dormant.sub}},
       kInvalidCategory},
      {"another organization's subcategory",
       {{"category_id", foreign.sub}},
       kInvalidCategory},
      {"base unit zero", {{"base_unit_id", 0}}, kInvalidUnit},
      {"inactive base unit", {{"base_unit_id", inactive_unit}}, kInvalidUnit},
      {"another organization's unit",
       {{"base_unit_id", foreign_unit}},
       kInvalidUnit},
  };
  for (const Case& c : cases) {
    // A new code for each case, so the count below can only find a row that this very case left
    // behind.
    std::string code = Unique("BAD");
    json::object body = MaterialBody(mine.sub, code);
    for (const auto& [key, value] : c.changes) {
      // Null stands for removal here, so this table cannot send a literal null.
      if (value.is_null()) {
        body.erase(key);
      } else {
        body[key] = value;
      }
    }
    EXPECT_TRUE(IsFailure(CreateMaterial(org_a(), body), 400, c.message))
        << c.what;
    // The status alone would not show that a refused request had already written its row.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM materials WHERE material_code = '" +
                     code + "'"),
              "0")
        << c.what;
  }

  // Sent as raw text, because three of these are no JSON object and the last has a string where a
  // number belongs. Only the status and the code of the envelope are compared, not the wording.
  for (const char* body : {"", "{", "[1]", R"({"category_id":"7"})"}) {
    HttpResponse r = CallRaw(admin(), org_a(), "POST", "/api/materials", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(Body(r)["code"], 400) << body;
  }
}

TEST_F(MaterialTest, CodesAreUniqueWithinAnOrganization) {
  Categories mine = NewCategories(org_a());
  Categories theirs = NewCategories(org_b());
  std::string code = Unique("DUP");
  Created(org_a(), MaterialBody(mine.sub, code));
  // A duplicate code answers 400, not 409.
  EXPECT_TRUE(IsFailure(CreateMaterial(org_a(), MaterialBody(mine.sub, code)),
                        400, kDuplicateCode));
  // The same code is free in the other organization, so uniqueness covers the pair of organization
  // and code.
  EXPECT_EQ(Created(org_b(), MaterialBody(theirs.sub, code))["material_code"],
            json::value(code));
}

TEST_F(MaterialTest, ReadAnswersOnlyTheOrganizationsMaterial) {
  int64_t id = Created(org_a(), MaterialBody(NewCategories(org_a()).sub,
                                             Unique("R")))["id"]
                   .as_int64();
  EXPECT_EQ(Get(org_a(), id)["id"], id);
  // A foreign id gets the same answer as one that does not exist. Zero and negative ids are
  // readable numbers that match nothing, hence 404, while text, a fraction and a number too large
  // for 64 bits cannot be read as an id, hence 400.
  ExpectRefused({
      {org_b(), MaterialPath(id), 404, "Material not found"},
      {org_a(), "/api/materials/0", 404, "Material not found"},
      {org_a(), "/api/materials/-3", 404, "Material not found"},
      {org_a(), "/api/materials/99999999", 404, "Material not found"},
      {org_a(), "/api/materials/abc", 400, "invalid material id"},
      {org_a(), "/api/materials/1.5", 400, "invalid material id"},
      {org_a(), "/api/materials/99999999999999999999", 400,
       "invalid material id"},
  });
}

TEST_F(MaterialTest, ListFiltersSearchesAndPages) {
  int64_t organization = NewOrganization();
  int64_t category = NewCategories(organization).sub;
  // Returns the raw response for the checks on failures and paging; codes builds on it and keeps
  // the order of the answer.
  auto list = [&](const std::string& query) {
    return Admin(organization, "GET", "/api/materials" + query);
  };
  auto codes = [&](const std::string& query) {
    std::vector<std::string> found;
    json::value data = Data(list(query));
    for (const json::value& item : data.at("items").as_array()) {
      found.emplace_back(item.at("material_code").as_string());
    }
    return found;
  };

  json::value empty = Data(list(""));
  EXPECT_EQ(empty, (json::object{{"items", json::array()},
                                 {"limit", 20},
                                 {"offset", 0},
                                 {"total", 0},
                                 {"has_more", false}}));

  // Created oldest first; the list is newest first.
  std::vector<std::pair<std::string, std::string>> rows = {
      {"ABC-1", "abc"}, {"AXC-2", "axc"}, {"A%C-3", "50% off"},
      {"ZZ-4", "ac"},   {"OB-5", "gone"}, {"FREE-6", "free"}};
  // Runs parallel to rows, so ids[4] belongs to OB-5 and ids[5] to FREE-6.
  std::vector<int64_t> ids;
  for (const auto& [code, name] : rows) {
    ids.push_back(
        Created(organization, MaterialBody(category, code, name))["id"]
            .as_int64());
  }
  ASSERT_EQ(
      Admin(organization, "POST", MaterialPath(ids[4], "/obsolete")).status,
      200);
  // The status takes a text that is neither active nor obsolete. Such a row shows up only when all
  // statuses are asked for.
  ASSERT_EQ(Admin(organization, "PUT", MaterialPath(ids[5]),
                  json::object{{"category_id", category}, {"status", "停用"}})
                .status,
            200);

  using Codes = std::vector<std::string>;
  EXPECT_EQ(codes(""), (Codes{"ZZ-4", "A%C-3", "AXC-2", "ABC-1"}));
  // Leaving the status out means active, not all.
  EXPECT_EQ(codes("?status=active"), codes(""));
  EXPECT_EQ(codes("?status=obsolete"), Codes{"OB-5"});
  EXPECT_EQ(codes("?status=all"),
            (Codes{"FREE-6", "OB-5", "ZZ-4", "A%C-3", "AXC-2", "ABC-1"}));
  // The search text's own % and _ are wildcards.
  EXPECT_EQ(codes("?search=a_c"), (Codes{"A%C-3", "AXC-2", "ABC-1"}));
  // %25 arrives as a percent sign, so the search text is "50%" and matches the name "50% off".
  EXPECT_EQ(codes("?search=50%25"), Codes{"A%C-3"});
  // A lone percent sign matches every text, so the search restricts nothing.
  EXPECT_EQ(codes("?search=%25"), codes(""));
  // No code contains "ac"; ZZ-4 is found by its name.
  EXPECT_EQ(codes("?search=ac&status=all"), Codes{"ZZ-4"});
  EXPECT_EQ(codes("?search=nothing"), Codes{});
  // These bytes are not valid UTF-8 and must give a normal answer, not a server error.
  EXPECT_EQ(list("?search=%FF%FE").status, 200);
  // A scanned code: that code alone, never one that merely contains it, in
  // any status when asked.
  EXPECT_EQ(codes("?code=AXC-2"), Codes{"AXC-2"});
  // An exact code still ignores case.
  EXPECT_EQ(codes("?code=axc-2"), Codes{"AXC-2"});
  EXPECT_EQ(codes("?code=XC-2"), Codes{});
  // In a code the wildcards mean themselves: the percent sign finds A%C-3, and the underscore in
  // the next line finds nothing.
  EXPECT_EQ(codes("?code=A%25C-3"), Codes{"A%C-3"});
  EXPECT_EQ(codes("?code=A_C-3"), Codes{});
  // The status filter holds for a scanned code too: OB-5 is obsolete and stays hidden until all
  // statuses are asked for.
  EXPECT_EQ(codes("?code=OB-5"), Codes{});
  EXPECT_EQ(codes("?code=OB-5&status=all"), Codes{"OB-5"});
  // Code and search must both match: ABC-1 passes with abc and gives nothing with axc.
  EXPECT_EQ(codes("?code=ABC-1&search=abc"), Codes{"ABC-1"});
  EXPECT_EQ(codes("?code=ABC-1&search=axc"), Codes{});

  // A status that is present but empty is refused, unlike an absent one, and the spelling is
  // case-sensitive.
  for (const char* status : {"?status=", "?status=ACTIVE", "?status=bogus"}) {
    EXPECT_TRUE(
        IsFailure(list(status), 400, "status must be active, obsolete, or all"))
        << status;
  }

  // Of the six rows, newest first, offset 1 skips FREE-6 and the page holds OB-5 and ZZ-4; 1 + 2
  // is below 6, so more follows.
  json::value page = Data(list("?status=all&limit=2&offset=1"));
  EXPECT_EQ(page.at("total"), 6);
  EXPECT_EQ(page.at("has_more"), true);
  EXPECT_EQ(codes("?status=all&limit=2&offset=1"), (Codes{"OB-5", "ZZ-4"}));
  // 4 + 2 reaches the total of 6 exactly, which must not count as more.
  EXPECT_EQ(Data(list("?status=all&limit=2&offset=4")).at("has_more"), false);
  // An offset behind the last row gives an empty page, not an error.
  EXPECT_EQ(Data(list("?status=all&offset=9")).at("items"), json::array());
  // Unusable values fall back to 20 and 0, and a limit above 100 is cut to 100. %2B7 arrives as +7
  // and is read as 7, whereas a bare plus sign in a query stands for a space, so that text is no
  // number and gives 20.
  struct Paging {
    const char* query;
    int limit;
    int offset;
  } pagings[] = {
      {"?limit=0", 20, 0},    {"?limit=-5", 20, 0},  {"?limit=abc", 20, 0},
      {"?limit=101", 100, 0}, {"?limit=%2B7", 7, 0}, {"?limit=+7", 20, 0},
      {"?offset=-1", 20, 0},  {"?offset=x", 20, 0},  {"?offset=3", 20, 3}};
  for (const Paging& p : pagings) {
    json::value data = Data(list(p.query));
    EXPECT_EQ(data.at("limit"), p.limit) << p.query;
    EXPECT_EQ(data.at("offset"), p.offset) << p.query;
  }
}

TEST_F(MaterialTest, ListFiltersByCategoryWithItsSubcategories) {
  int64_t organization = NewOrganization();
  Categories steel = NewCategories(organization);
  // A second subcategory below the same top-level one, so that filtering by the parent has two
  // children to gather.
  int64_t copper = IDOf(Admin(organization, "POST", "/api/material-categories",
                              json::object{{"code", Unique("SUB")},
                                           {"name", "铜材"},
                                           {"parent_id", steel.top}}));
  Categories tools = NewCategories(organization);
  Categories foreign = NewCategories(org_b());
  Created(org_b(), MaterialBody(foreign.sub, Unique("FOREIGN")));

  auto make = [&](int64_t category, const std::string& code) {
    return Created(organization, MaterialBody(category, code))["id"].as_int64();
  };
  make(steel.sub, "ST-1");
  make(copper, "CU-2");
  int64_t old_steel = make(steel.sub, "ST-3");
  make(tools.sub, "TL-4");
  // Filed under a major category directly (the API allows subcategories
  // only, older rows may not).
  int64_t direct = make(steel.sub, "TOP-5");
  // Goes around the API, which refuses a top-level category, to get a row filed directly under
  // one.
  db().Exec("UPDATE materials SET category_id = " + std::to_string(steel.top) +
            " WHERE id = " + std::to_string(direct));
  ASSERT_EQ(
      Admin(organization, "POST", MaterialPath(old_steel, "/obsolete")).status,
      200);

  using Codes = std::vector<std::string>;
  // A subcategory selects its own rows only; a top-level one selects those filed directly under it
  // and under both its children, here TOP-5, CU-2 and ST-1. The filter combines with status,
  // search and paging, so limit 1 with offset 1 gives the second newest, CU-2. An unknown or
  // foreign id is no error and matches nothing.
  struct Case {
    std::string query;
    Codes codes;
  } cases[] = {
      {"", {"TOP-5", "TL-4", "CU-2", "ST-1"}},
      {"?category_id=" + std::to_string(steel.sub), {"ST-1"}},
      {"?category_id=" + std::to_string(steel.top), {"TOP-5", "CU-2", "ST-1"}},
      {"?category_id=" + std::to_string(steel.top) + "&status=all",
       {"TOP-5", "ST-3", "CU-2", "ST-1"}},
      {"?category_id=" + std::to_string(steel.top) + "&search=CU", {"CU-2"}},
      {"?category_id=" + std::to_string(tools.top), {"TL-4"}},
      {"?category_id=" + std::to_string(steel.top) + "&limit=1&offset=1",
       {"CU-2"}},
      // Another organization's categories hold nothing here.
      {"?category_id=" + std::to_string(foreign.top), {}},
      {"?category_id=" + std::to_string(foreign.sub), {}},
      {"?category_id=999999999", {}},
  };
  for (const Case& c : cases) {
    json::value data =
        Data(Admin(organization, "GET", "/api/materials" + c.query));
    Codes found;
    for (const json::value& item : data.at("items").as_array()) {
      found.emplace_back(item.at("material_code").as_string());
    }
    EXPECT_EQ(found, c.codes) << c.query;
    // The total counts all matches, so it equals the length of the list only when the query is not
    // paged.
    if (c.query.find("limit") == std::string::npos) {
      EXPECT_EQ(data.at("total"), c.codes.size()) << c.query;
    }
  }
  // The page holds one row while the total still counts three.
  EXPECT_EQ(Data(Admin(organization, "GET",
                       "/api/materials?limit=1&offset=1&category_id=" +
                           std::to_string(steel.top)))
                .at("total"),
            3);

  // Unlike a bad limit, a bad category is refused instead of replaced by a default. The bare plus
  // sign arrives as a space, and the last number is too large for 64 bits.
  for (const char* bad :
       {"?category_id=", "?category_id=abc", "?category_id=0",
        "?category_id=-4", "?category_id=1.5", "?category_id=+3",
        "?category_id=99999999999999999999"}) {
    EXPECT_TRUE(IsFailure(
        Admin(organization, "GET", std::string("/api/materials") + bad), 400,
        "category_id must be a positive integer"))
        << bad;
  }
}

TEST_F(MaterialTest, UpdateWritesOnlyWhatIsPresent) {
  Categories categories = NewCategories(org_a());
  Categories other = NewCategories(org_a());
  int64_t unit = NewUnit(org_a());
  json::object body = MaterialBody(categories.sub, Unique("UP"));
  body["spec"] = "M8";
  body["material_image"] = "/uploads/a.png";
  body["manufacturer_model"] = "HX";
  body["base_unit_id"] = unit;
  // Kept as the reference for what the first update must not change.
  json::object original = Created(org_a(), body);
  int64_t id = original["id"].as_int64();
  std::string path = MaterialPath(id);

  // Empty texts and a code count as absent; the version still rises.
  HttpResponse r = Admin(org_a(), "PUT", path,
                         json::object{{"material_code", "CHANGED"},
                                      {"name", ""},
                                      {"spec", ""},
                                      {"material_image", ""},
                                      {"manufacturer_model", nullptr},
                                      {"category_id", categories.sub}});
  json::object kept = Data(r).as_object();
  EXPECT_EQ(Body(r)["message"], "Material updated successfully");
  for (const char* key :
       {"material_code", "name", "spec", "material_image", "manufacturer_model",
        "base_unit_id", "unit", "status", "created_at"}) {
    // The base unit, the unit and the status were not in the body at all; the other fields were
    // sent empty, as null or, for the code, with a new value that has to be ignored.
    EXPECT_EQ(kept[key], original[key]) << key;
  }
  // The version rises although no visible field changed.
  EXPECT_EQ(kept["version"], 2);
  // The answer to the update must be the stored state and not an echo of the request.
  EXPECT_EQ(Get(org_a(), id), kept);

  int64_t new_unit = NewUnit(org_a());
  // Everything that may change is sent at once. The status takes free text here as well.
  json::object replaced = Data(Admin(org_a(), "PUT", path,
                                     json::object{{"name", "螺母"},
                                                  {"spec", "M10"},
                                                  {"material_image", "/b.png"},
                                                  {"manufacturer_model", "Z"},
                                                  {"category_id", other.sub},
                                                  {"unit", "kg"},
                                                  {"base_unit_id", new_unit},
                                                  {"status", "停用"}}))
                              .as_object();
  EXPECT_EQ(replaced["name"], "螺母");
  EXPECT_EQ(replaced["spec"], "M10");
  EXPECT_EQ(replaced["material_image"], "/b.png");
  EXPECT_EQ(replaced["manufacturer_model"], "Z");
  EXPECT_EQ(replaced["category_id"], other.sub);
  EXPECT_EQ(replaced["unit"], "kg");
  EXPECT_EQ(replaced["base_unit_id"], new_unit);
  EXPECT_EQ(replaced["status"], "停用");
  EXPECT_EQ(replaced["version"], 3);
  EXPECT_EQ(replaced["material_code"], original["material_code"]);

  // A category or unit that has gone inactive may be kept, not chosen.
  int64_t dead_unit = NewUnit(org_a());
  // The first unit is the one the material uses by now; the second was never assigned to it, which
  // is what separates keeping from choosing.
  for (int64_t inactive : {new_unit, dead_unit}) {
    db().Exec("UPDATE units SET status = 'inactive' WHERE id = " +
              std::to_string(inactive));
  }
  db().Exec("UPDATE material_categories SET status = 'inactive' WHERE id = " +
            std::to_string(other.sub));
  // Both ids are inactive but equal to the stored ones, so the update passes and the version
  // becomes 4.
  EXPECT_EQ(Admin(org_a(), "PUT", path,
                  json::object{{"category_id", other.sub},
                               {"base_unit_id", new_unit}})
                .status,
            200);
  // The category is required in every update, even one that only changes the name. The last two
  // cases send the kept category, so they fail on the unit alone.
  struct Case {
    json::object body;
    int status;
    std::string message;
  } cases[] = {
      {{{"name", "x"}},
       400,
       RequiredLine("UpdateMaterialRequest", "CategoryID")},
      {{{"category_id", -1}},
       400,
       RequiredLine("UpdateMaterialRequest", "CategoryID", "gt")},
      {{{"category_id", categories.top}}, 400, kInvalidCategory},
      {{{"category_id", other.sub}, {"base_unit_id", dead_unit}},
       400,
       kInvalidUnit},
      {{{"category_id", other.sub}, {"base_unit_id", 0}}, 400, kInvalidUnit},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(
        IsFailure(Admin(org_a(), "PUT", path, c.body), c.status, c.message))
        << json::serialize(c.body);
  }
  // Creation gave 1 and the three accepted updates gave 2, 3 and 4; the five refused ones added
  // nothing.
  EXPECT_EQ(Get(org_a(), id)["version"], 4);

  // The category is foreign to org_b too, yet the answer is about the material, so the material is
  // looked up first.
  EXPECT_TRUE(IsFailure(
      Admin(org_b(), "PUT", path, json::object{{"category_id", other.sub}}),
      404, "Material not found"));
  EXPECT_TRUE(IsFailure(Admin(org_a(), "PUT", "/api/materials/x",
                              json::object{{"category_id", other.sub}}),
                        400, "invalid material id"));
}

TEST_F(MaterialTest, ObsoleteNeedsNoStockRestoreAlwaysWorks) {
  int64_t category = NewCategories(org_a()).sub;
  auto create = [&] {
    return Created(org_a(), MaterialBody(category, Unique("OB")))["id"]
        .as_int64();
  };
  // Joins status and version, as in active/1, so one comparison shows both the state and whether
  // anything was written.
  auto status_of = [&](int64_t id) {
    return Scalar(
        "SELECT CONCAT(status, '/', version) FROM materials WHERE "
        "id = " +
        std::to_string(id));
  };

  // Any amount other than zero counts as stock, negative ones too.
  for (auto [on_hand, reserved] :
       {std::pair{"0", "2"}, std::pair{"-1", "0"}, std::pair{"3", "0"}}) {
    // A new material for each round, because the update at the end of the round makes it obsolete.
    int64_t id = create();
    // The empty balance goes in first, so the stock has to be found among several rows and not
    // just in the first one.
    AddBalance(org_a(), id, "0");
    AddBalance(org_a(), id, on_hand, reserved);
    // Reserved stock alone blocks as well: 0 on hand with 2 reserved is refused.
    EXPECT_TRUE(IsFailure(Admin(org_a(), "POST", MaterialPath(id, "/obsolete")),
                          409, "该物料仍有库存，无法作废"))
        << on_hand << "/" << reserved;
    // The refusal changes neither the status nor the version.
    EXPECT_EQ(status_of(id), "active/1");
    // An update may still write the status: the stock rule is obsolete's.
    EXPECT_EQ(
        Admin(org_a(), "PUT", MaterialPath(id),
              json::object{{"category_id", category}, {"status", "obsolete"}})
            .status,
        200);
  }

  int64_t id = create();
  // A balance row with zero in it must not block; what counts is the amount, not the existence of
  // a row.
  AddBalance(org_a(), id, "0");
  // Either may repeat: the version rises and the answer is the same.
  struct Step {
    const char* action;
    const char* message;
    const char* state;
  } steps[] = {
      {"/obsolete", "Material obsoleted successfully", "obsolete/2"},
      {"/obsolete", "Material obsoleted successfully", "obsolete/3"},
      {"/restore", "Material restored successfully", "active/4"},
      {"/restore", "Material restored successfully", "active/5"},
  };
  for (const Step& step : steps) {
    HttpResponse r = Admin(org_a(), "POST", MaterialPath(id, step.action));
    EXPECT_EQ(r.status, 200);
    // Compares the raw text, which also fixes the order of the keys and an explicit null as data.
    EXPECT_EQ(r.body, std::string(R"({"code":0,"message":")") + step.message +
                          R"(","data":null})");
    EXPECT_EQ(status_of(id), step.state);
  }

  // Both actions refuse alike: a foreign or zero id is not found, and text is no id. The message
  // differs from that of the read route.
  for (std::string action : {"/obsolete", "/restore"}) {
    ExpectRefused(
        {{org_b(), MaterialPath(id, action), 404, "物料不存在"},
         {org_a(), "/api/materials/0" + action, 404, "物料不存在"},
         {org_a(), "/api/materials/abc" + action, 400, "invalid material id"}},
        "POST");
  }
  // Still the state after the fourth step, so the refused calls from the other organization did
  // not touch the material.
  EXPECT_EQ(status_of(id), "active/5");
}

TEST_F(MaterialTest, RoutesNeedAMemberOfTheOrganization) {
  int64_t id = Created(org_a(), MaterialBody(NewCategories(org_a()).sub,
                                             Unique("RT")))["id"]
                   .as_int64();
  // Reading needs membership only, not administrator rights.
  EXPECT_EQ(Call(member(), org_a(), "GET", MaterialPath(id)).status, 200);
  // The material belongs to org_a, but the answer is 403 and not 404, so membership is checked
  // before the lookup.
  EXPECT_EQ(Call(member(), org_b(), "GET", MaterialPath(id)).status, 403);
  // Without an organization header the request is refused even for a valid member.
  EXPECT_EQ(Call(member(), std::nullopt, "GET", MaterialPath(id)).status, 400);
  EXPECT_EQ(Call("", org_a(), "GET", MaterialPath(id)).status, 401);
  // Materials cannot be deleted; the unsupported method answers 404 instead of 405.
  EXPECT_EQ(Admin(org_a(), "DELETE", MaterialPath(id)).status, 404);
  // A trailing slash redirects to the path without it. The client must not follow the redirect, or
  // the 301 could not be seen here.
  HttpResponse slash = Admin(org_a(), "GET", "/api/materials/");
  EXPECT_EQ(slash.status, 301);
  EXPECT_EQ(slash.Header("Location"), "/api/materials");
}

}  // namespace
}  // namespace materialtest
