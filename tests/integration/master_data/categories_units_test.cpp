// Material categories and units over HTTP.
#include <cctype>
#include <string>
#include <vector>

#include "master_data_fixture.h"

namespace masterdatatest {
namespace {

namespace json = boost::json;

// One message covers the whole range of refused parents: zero, negative, a subcategory, another
// organization's category, an unknown id and the category itself. A caller therefore cannot tell a
// foreign id from one that does not exist.
constexpr char kInvalidParent[] = "请选择有效的上级分类";
constexpr char kCodeAndName[] = "code and name are required";
constexpr char kPrecision[] = "precision_scale must be between 0 and 6";

class CategoryTest : public MasterDataTest {
 protected:
  // Returns 0 when the reply carries no id, because IDOf does, so callers that go on to use the id
  // may want to check it. The stored name is derived from the code ("Name " + code), and
  // OtherOrganizationsRowsAreNotFound compares against exactly that text.
  static int64_t CreateCategory(int64_t organization, const std::string& code,
                                json::value parent = nullptr) {
    json::object body{{"code", code}, {"name", "Name " + code}};
    // A null parent leaves the key out instead of sending JSON null. The two forms are different
    // requests and are told apart in the parent test below.
    if (!parent.is_null()) body["parent_id"] = parent;
    return IDOf(Admin(organization, "POST", "/api/material-categories", body));
  }
  static std::string CategoryPath(int64_t id) {
    return "/api/material-categories/" + std::to_string(id);
  }
};

TEST_F(CategoryTest, CreateNormalisesAndStores) {
  std::string code = Unique("CAT");
  // The code is padded with ASCII spaces and an ideographic space (U+3000), so trimming has to
  // cover both. The organization_id and id in the body are decoys: the row must land in the
  // organization named by the request header, under an id the caller did not choose.
  HttpResponse r = Admin(org_a(), "POST", "/api/material-categories",
                         json::object{{"code", "  " + code + "\u3000"},
                                      {"name", " 紧固件 "},
                                      {"organization_id", org_b()},
                                      {"id", 999}});
  json::value data = Data(r, 201);
  EXPECT_EQ(identitytest::Body(r)["message"],
            "Material category created successfully");
  int64_t id = data.at("id").as_int64();
  // Top-level: no parent_id key at all; description defaults to "".
  EXPECT_EQ(data, (json::object{{"id", id},
                                {"organization_id", org_a()},
                                {"code", code},
                                {"name", "紧固件"},
                                {"description", ""},
                                {"status", "active"}}));
  // The row is read back because a reply can echo values that were not stored. MySQL's CONCAT
  // yields NULL as soon as one argument is NULL, so the nullable parent_id is turned into a flag
  // first: 1 here means no parent.
  EXPECT_EQ(Column("SELECT CONCAT(organization_id, '|', code, '|', name, '|', "
                   "status, '|', parent_id IS NULL) FROM material_categories "
                   "WHERE id = " +
                   std::to_string(id)),
            std::to_string(org_a()) + "|" + code + "|紧固件|active|1");
}

TEST_F(CategoryTest, ParentMustBeTopLevelCategoryOfTheOrganization) {
  int64_t top = CreateCategory(org_a(), Unique("TOP"));
  int64_t sub = CreateCategory(org_a(), Unique("SUB"), top);
  int64_t foreign_top = CreateCategory(org_b(), Unique("FTOP"));
  // IDOf gives 0 on a failed create. With sub at 0 the "subcategory" case would merely repeat the
  // "zero" case and pass without testing the depth rule.
  ASSERT_GT(sub, 0);

  // A null parent already stands for a missing key, so sending a literal JSON null needs its own
  // flag. Both forms must create a top-level category.
  struct Case {
    const char* name;
    json::value parent;  // null: key absent
    bool explicit_null;
    bool ok;
  };
  // Parents are limited to one level: top is accepted, while sub, which already has a parent, is
  // not. foreign_top is top-level as well, so that case can fail on the organization alone.
  const Case cases[] = {
      {"absent", nullptr, false, true},
      {"null", nullptr, true, true},
      {"top-level of the organization", top, false, true},
      {"zero", 0, false, false},
      {"negative", -1, false, false},
      {"subcategory", sub, false, false},
      {"other organization", foreign_top, false, false},
      {"missing", 987654321, false, false},
  };
  for (const Case& c : cases) {
    // A fresh code for each case keeps the unique-code rule from causing a 400 of its own.
    json::object body{{"code", Unique("P")}, {"name", "n"}};
    if (!c.parent.is_null()) body["parent_id"] = c.parent;
    if (c.explicit_null) body["parent_id"] = nullptr;
    HttpResponse r = Admin(org_a(), "POST", "/api/material-categories", body);
    if (c.ok) {
      EXPECT_EQ(r.status, 201) << c.name << ": " << r.body;
    } else {
      EXPECT_TRUE(IsFailure(r, 400, kInvalidParent)) << c.name;
    }
  }

  // A category cannot be its own parent.
  HttpResponse self = Admin(org_a(), "PUT", CategoryPath(top),
                            json::object{{"name", "n"}, {"parent_id", top}});
  // top was accepted as a parent in the loop above, so the id as such is valid. What changes the
  // answer is that the same id is now the row being updated.
  EXPECT_TRUE(IsFailure(self, 400, kInvalidParent));
}

TEST_F(CategoryTest, CodeAndNameAreRequiredAfterTrimming) {
  // Blank and missing count as the same thing. The bodies cover a name of plain spaces, a code
  // made of a space plus U+3000, and no code key at all.
  const json::object bodies[] = {
      {{"code", Unique("C")}, {"name", "   "}},
      {{"code", " \u3000"}, {"name", "n"}},
      {{"name", "n"}},
  };
  for (const json::object& body : bodies) {
    EXPECT_TRUE(
        IsFailure(Admin(org_a(), "POST", "/api/material-categories", body), 400,
                  kCodeAndName))
        << json::serialize(body);
  }
  // On update only the name is required.
  int64_t id = CreateCategory(org_a(), Unique("C"));
  // A new code does not make up for the missing name, and the reply is the same combined message
  // that create uses. The next request is the mirror image, a name without a code, and succeeds.
  EXPECT_TRUE(IsFailure(Admin(org_a(), "PUT", CategoryPath(id),
                              json::object{{"code", Unique("C")}}),
                        400, kCodeAndName));
  EXPECT_EQ(
      Admin(org_a(), "PUT", CategoryPath(id), json::object{{"name", "renamed"}})
          .status,
      200);
}

TEST_F(CategoryTest, UpdateReplacesEveryEditableFieldButNeverTheCode) {
  std::string code = Unique("UPD");
  int64_t top = CreateCategory(org_a(), Unique("TOP"));
  int64_t id = CreateCategory(org_a(), code, top);
  std::string path = CategoryPath(id);
  // Sent twice on purpose. MySQL by default reports rows changed, not rows matched, so the second,
  // identical update can count 0 rows, and that must not be answered as "not found". The status
  // "retired" also shows that values other than active and inactive are accepted.
  const json::object everything{{"name", "with everything"},
                                {"description", "d"},
                                {"parent_id", top},
                                {"status", "retired"}};
  ASSERT_EQ(Admin(org_a(), "PUT", path, everything).status, 200);
  // These three values all differ from the defaults, which is what lets the later bare update
  // prove that it resets them.
  EXPECT_EQ(Column("SELECT CONCAT(description, '|', parent_id, '|', status) "
                   "FROM material_categories WHERE id = " +
                   std::to_string(id)),
            "d|" + std::to_string(top) + "|retired");

  // Rewriting the stored values still matches the row.
  ASSERT_EQ(Admin(org_a(), "PUT", path, everything).status, 200);

  // Omitted fields are cleared; the code is echoed but not stored.
  HttpResponse r =
      Admin(org_a(), "PUT", path,
            json::object{{"code", "NEW-CODE"}, {"name", " bare "}});
  // The update is a full replacement: description falls back to "", status to "active", and the
  // parent_id key disappears. The code in this reply is the one just sent, so it says nothing
  // about the stored code; the query below settles that.
  EXPECT_EQ(Data(r), (json::object{{"id", id},
                                   {"organization_id", org_a()},
                                   {"code", "NEW-CODE"},
                                   {"name", "bare"},
                                   {"description", ""},
                                   {"status", "active"}}));
  // Expected text for a code such as UPD-7 is "UPD-7|bare||1|active": the original code, the
  // trimmed name, an empty description between two bars, 1 for no parent, and the default status.
  EXPECT_EQ(Column("SELECT CONCAT(code, '|', name, '|', description, '|', "
                   "parent_id IS NULL, '|', status) FROM material_categories "
                   "WHERE id = " +
                   std::to_string(id)),
            code + "|bare||1|active");
}

TEST_F(CategoryTest, OtherOrganizationsRowsAreNotFound) {
  std::string code = Unique("FOREIGN");
  int64_t foreign = CreateCategory(org_b(), code);
  // The answer is 404 and not 403, the same as for an id that does not exist, so the reply does
  // not reveal that the row belongs to someone else.
  EXPECT_TRUE(IsFailure(Admin(org_a(), "PUT", CategoryPath(foreign),
                              json::object{{"name", "stolen"}}),
                        404, kNotFound));
  // A 404 alone does not prove that nothing was written, so the name is compared with the one
  // CreateCategory gave it.
  EXPECT_EQ(Column("SELECT name FROM material_categories WHERE id = " +
                   std::to_string(foreign)),
            "Name " + code);
}

TEST_F(CategoryTest, PathIdAndBodyAreChecked) {
  // The body is valid on its own, which leaves the path id as the cause of the refusal. Zero and
  // negative numbers are treated like text: 400, not a 404 from a lookup.
  for (const char* id : {"0", "-1", "abc"}) {
    EXPECT_TRUE(IsFailure(
        Admin(org_a(), "PUT", std::string("/api/material-categories/") + id,
              json::object{{"name", "n"}}),
        400, "invalid id"))
        << id;
  }
  // CallRaw is needed because Call serializes a parsed value and so cannot send truncated JSON.
  HttpResponse r = CallRaw(admin(), org_a(), "POST", "/api/material-categories",
                           "{\"code\":");
  EXPECT_EQ(r.status, 400) << r.body;
  // A numeric string is not converted: "7" for parent_id is a malformed body. Just the status is
  // checked, so the wording of the message is left open.
  r = CallRaw(admin(), org_a(), "POST", "/api/material-categories",
              R"({"code":"X","name":"n","parent_id":"7"})");
  EXPECT_EQ(r.status, 400) << r.body;
}

TEST_F(CategoryTest, ListsAreScopedAndOrderedByCode) {
  // The two shared organizations collect rows from other tests. A new one starts empty and allows
  // exact list comparisons and fixed codes such as "A".
  int64_t organization = NewOrganization();
  json::value empty =
      Data(Admin(organization, "GET", "/api/material-categories"));
  // An empty list must be [] and not null, so clients can iterate over it without a special case.
  EXPECT_EQ(empty, json::array{});
  EXPECT_EQ(Data(Admin(organization, "GET", "/api/units")), json::array{});

  // Created as B, C, A so that neither insertion order nor id order gives the expected A, B, C.
  for (const char* code : {"B", "C", "A"}) CreateCategory(organization, code);
  // "0-other" would sort ahead of "A", so a row leaking in from the other organization would show
  // up at the front of the list.
  CreateCategory(org_b(), "0-other");
  std::vector<std::string> codes;
  json::value listed =
      Data(Admin(organization, "GET", "/api/material-categories"));
  for (const json::value& category : listed.as_array()) {
    codes.emplace_back(category.at("code").as_string());
    EXPECT_EQ(category.at("organization_id"), organization);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(CategoryTest, MembersListWhileOnlyAdministratorsWrite) {
  int64_t id = CreateCategory(org_a(), Unique("ACL"));
  EXPECT_EQ(Call(member(), org_a(), "GET", "/api/material-categories").status,
            200);
  EXPECT_EQ(Call(member(), org_a(), "GET", "/api/units").status, 200);
  // No unit is created for the last entry. The member must get 403 whether or not a unit with id 1
  // exists.
  const std::pair<const char*, std::string> writes[] = {
      {"POST", "/api/material-categories"},
      {"PUT", CategoryPath(id)},
      {"POST", "/api/units"},
      {"PUT", "/api/units/1"},
  };
  for (const auto& [method, path] : writes) {
    EXPECT_TRUE(IsFailure(Call(member(), org_a(), method, path,
                               json::object{{"code", "X"}, {"name", "n"}}),
                          403, "admin access required"))
        << method << " " << path;
  }
  // The organization is checked before the role.
  EXPECT_EQ(Call(member(), org_b(), "POST", "/api/units",
                 json::object{{"code", "X"}, {"name", "n"}})
                .status,
            403);
  // Passing nullopt makes CallRaw leave out the X-Organization-ID header. That is a malformed
  // request (400), not a refused one (403).
  EXPECT_EQ(Call(member(), std::nullopt, "GET", "/api/units").status, 400);
}

// Codes name one category or unit of an organization; a second one is
// refused by the schema and answered with the database's own text.
TEST_F(MasterDataTest, CategoryAndUnitCodesAreUniqueWithinAnOrganization) {
  for (const std::string path : {"/api/material-categories", "/api/units"}) {
    std::string code = Unique("DUP");
    // Takes the code exactly as typed, so the loop below can vary padding and case while the name
    // stays the same.
    auto create = [&](int64_t organization, const std::string& as_typed) {
      return Admin(organization, "POST", path,
                   json::object{{"code", as_typed}, {"name", "n"}});
    };
    ASSERT_EQ(create(org_a(), code).status, 201) << path;
    // For a code like DUP-12 this gives dup-12. Its refusal shows that the uniqueness check
    // ignores case, while the padded variant shows that trimming happens before the insert.
    std::string lowered = code;
    for (char& c : lowered) c = char(std::tolower(c));
    for (const std::string& again : {code, " " + code + " ", lowered}) {
      HttpResponse r = create(org_a(), again);
      json::object body = identitytest::Body(r);
      EXPECT_EQ(r.status, 400) << path << " " << again;
      // The envelope repeats the HTTP status in its code field on failure; on success that field
      // is 0, as Data expects.
      EXPECT_EQ(body["code"], 400);
      EXPECT_NE(
          std::string(body["message"].as_string()).find("Duplicate entry"),
          std::string::npos)
          << r.body;
      EXPECT_TRUE(body["data"].is_null());
    }
    EXPECT_EQ(create(org_b(), code).status, 201) << path;
    std::string table = path == "/api/units" ? "units" : "material_categories";
    // Two rows are expected, one for each organization. A refused attempt that still left a row
    // would raise the count, and since Unique never hands out the same code twice, no other test
    // adds to it.
    EXPECT_EQ(Column("SELECT COUNT(*) FROM " + table + " WHERE code = '" +
                     code + "'"),
              "2");
  }
}

// Adds nothing to the fixture; it gives the unit tests a suite name of their own.
class UnitOfMeasureTest : public MasterDataTest {};

TEST_F(UnitOfMeasureTest, PrecisionScaleRangeAndOrderOfChecks) {
  struct Case {
    json::value code;
    json::value precision;  // null: absent
    int status;
    std::string message;  // on failure
  };
  // The accepted values 0 and 6 are the ends of the range, and -1 and 7 lie just outside it. The
  // last two rows share an empty code and differ in precision, so the change of message shows
  // which check runs first.
  const Case cases[] = {
      {json::value(Unique("U")), 0, 201, ""},
      {json::value(Unique("U")), 6, 201, ""},
      {json::value(Unique("U")), nullptr, 201, ""},
      {json::value(Unique("U")), 7, 400, kPrecision},
      {json::value(Unique("U")), -1, 400, kPrecision},
      // The precision is judged before the code.
      {json::value(""), 9, 400, kPrecision},
      {json::value(""), 2, 400, kCodeAndName},
  };
  for (const Case& c : cases) {
    json::object body{{"code", c.code}, {"name", "千克"}};
    if (!c.precision.is_null()) body["precision_scale"] = c.precision;
    HttpResponse r = Admin(org_a(), "POST", "/api/units", body);
    if (c.status == 201) {
      json::value data = Data(r, 201);
      // A missing precision_scale must come back as the number 0, not as null or a missing key.
      EXPECT_EQ(data.at("precision_scale"),
                c.precision.is_null() ? json::value(0) : c.precision);
      EXPECT_EQ(data.at("status"), "active");
    } else {
      EXPECT_TRUE(IsFailure(r, c.status, c.message)) << json::serialize(body);
    }
  }
}

TEST_F(UnitOfMeasureTest, UpdateIsAFullReplacementScopedToTheOrganization) {
  std::string code = Unique("KG");
  HttpResponse created = Admin(org_a(), "POST", "/api/units",
                               json::object{{"code", code},
                                            {"name", "kg"},
                                            {"precision_scale", 3},
                                            {"status", "spare"}});
  EXPECT_EQ(identitytest::Body(created)["message"],
            "Unit created successfully");
  int64_t id = IDOf(created);
  std::string path = "/api/units/" + std::to_string(id);

  // Identical to the stored row, so this update changes no column and must still succeed. It is
  // reused below as a valid body, which leaves the 404 answers to depend on the path id and the
  // organization.
  json::object same{{"code", code},
                    {"name", "kg"},
                    {"precision_scale", 3},
                    {"status", "spare"}};
  EXPECT_EQ(Data(Admin(org_a(), "PUT", path, same)).at("status"), "spare");

  // With precision_scale and status left out, 3 and "spare" must go back to 0 and "active". A
  // client that wants to keep them has to send them again.
  HttpResponse bare =
      Admin(org_a(), "PUT", path,
            json::object{{"code", "CHANGED"}, {"name", "公斤"}});
  EXPECT_EQ(Data(bare), (json::object{{"id", id},
                                      {"organization_id", org_a()},
                                      {"code", "CHANGED"},
                                      {"name", "公斤"},
                                      {"precision_scale", 0},
                                      {"status", "active"}}));
  // As with categories, the reply shows the code that was sent while the row keeps the original
  // one.
  EXPECT_EQ(Column("SELECT CONCAT(code, '|', name, '|', precision_scale, '|', "
                   "status) FROM units WHERE id = " +
                   std::to_string(id)),
            code + "|公斤|0|active");

  EXPECT_TRUE(IsFailure(Admin(org_b(), "PUT", path, same), 404, kNotFound));
  EXPECT_TRUE(IsFailure(Admin(org_a(), "PUT", "/api/units/987654321", same),
                        404, kNotFound));
  // Precision is checked on update too. The body has no code, yet the answer is about the
  // precision.
  EXPECT_TRUE(
      IsFailure(Admin(org_a(), "PUT", path,
                      json::object{{"name", "x"}, {"precision_scale", 8}}),
                400, kPrecision));
}

}  // namespace
}  // namespace masterdatatest
