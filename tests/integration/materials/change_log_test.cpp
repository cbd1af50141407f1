// The change log: what creation and every change write, and its two lists.
#include <string>
#include <vector>

#include "material_fixture.h"

namespace materialtest {
namespace {

using identitytest::Body;
using identitytest::IsFailure;
using identitytest::Keys;

// The helpers read the log through the server's own lists and not from the table, so an entry is
// checked in the form a client gets. Only the tests that must break, empty or redate the log reach
// into the database.
class ChangeLogTest : public MaterialTest {
 protected:
  // Entries of the material, newest first.
  static json::array LogsOf(int64_t organization, int64_t id) {
    // Data that is no array becomes an empty list, so a failed read shows up as a wrong size or a
    // missing entry in the caller's check and not as a throw from as_array.
    json::value data = Data(Admin(organization, "GET",
                                  "/api/logs/materials/" + std::to_string(id)));
    return data.is_array() ? data.as_array() : json::array();
  }
  static json::object Newest(int64_t organization, int64_t id) {
    // Takes the front entry and so rests on the list being ordered newest first. With an empty log
    // it returns an empty object, whose missing keys read as null and fail the comparisons.
    json::array logs = LogsOf(organization, id);
    return logs.empty() ? json::object() : logs.front().as_object();
  }
  // The log holds the old and new record as JSON text inside the JSON answer. Parsing it first
  // makes the comparison one of values, in which key order and spacing do not count.
  static json::value Parsed(const json::value& text) {
    return json::parse(text.as_string());
  }
};

TEST_F(ChangeLogTest, CreationAndEveryChangeAreDescribed) {
  int64_t category = NewCategories(org_a()).sub;
  json::object body = MaterialBody(category, Unique("LG"));
  // No PUT below sends spec, and no description below lists it as changed.
  body["spec"] = "M8";
  json::object created = Created(org_a(), body);
  int64_t id = created["id"].as_int64();
  std::string path = MaterialPath(id);

  json::object entry = Newest(org_a(), id);
  // The exact key list. A creation entry has no old_value, while the update entries below are read
  // for one.
  EXPECT_EQ(Keys(entry), (std::vector<std::string>{
                             "id", "operation_type", "material_id", "new_value",
                             "operator", "description", "created_at",
                             "material_code", "material_name"}));
  EXPECT_EQ(entry["operation_type"], "CREATE");
  EXPECT_EQ(entry["material_id"], id);
  EXPECT_EQ(entry["operator"], "admin");
  EXPECT_EQ(entry["description"], "新增物料：螺栓");
  EXPECT_EQ(entry["material_code"], created["material_code"]);
  EXPECT_EQ(entry["material_name"], "螺栓");
  // The logged record is the whole creation answer, so a field added to one must appear in the
  // other as well.
  EXPECT_EQ(Parsed(entry["new_value"]), created);

  // Each step: the change, who makes it, the description it leaves.
  struct Step {
    const char* method;
    std::string target;
    // Empty means that the request is sent with a null body, as for restore and obsolete.
    json::object body;
    // Picks the caller and with it the operator name expected in the entry.
    bool as_member;
    std::string description;
  } steps[] = {
      {"PUT",
       path,
       {{"category_id", category},
        {"name", "六角螺栓"},
        {"status", "obsolete"}},
       false,
       "修改物料：六角螺栓（名称：螺栓 → 六角螺栓；状态：启用 → 作废）"},
      {"PUT", path, {{"category_id", category}}, true, "修改物料：六角螺栓"},
      {"POST",
       path + "/restore",
       {},
       false,
       "修改物料：六角螺栓（状态：作废 → 启用）"},
      {"POST", path + "/restore", {}, false, "修改物料：六角螺栓"},
      {"POST",
       path + "/obsolete",
       {},
       true,
       "修改物料：六角螺栓（状态：启用 → 作废）"},
      {"POST", path + "/obsolete", {}, false, "修改物料：六角螺栓"},
      {"PUT",
       path,
       {{"category_id", category},
        {"material_image", "/uploads/1_1.png"},
        {"unit", "kg"},
        {"manufacturer_model", "HX"},
        {"status", "停用"}},
       false,
       "修改物料：六角螺栓（厂商型号：空 → HX；单位：pcs → kg；状态：作废 → "
       "停用；物料图片：已更新）"},
      {"PUT",
       path,
       {{"category_id", category}, {"material_image", "/x.png"}},
       false,
       "修改物料：六角螺栓（物料图片：已更新）"},
  };
  // The steps build on each other, so their order matters: the first leaves the material obsolete,
  // the third restores it, and the fourth finds nothing to restore. A step that changes nothing
  // still answers 200 and logs an entry, whose description then has no bracketed list of changes.
  for (const Step& step : steps) {
    // Must be read before the call, since old_value has to equal the full record as it stood then.
    json::object before = Get(org_a(), id);
    HttpResponse r = Call(
        step.as_member ? member() : admin(), org_a(), step.method, step.target,
        step.body.empty() ? json::value(nullptr) : json::value(step.body));
    // Stops the test at the first refused step, because the later ones expect the state it should
    // have left.
    ASSERT_EQ(r.status, 200) << step.target << " " << r.body;
    json::object after = Get(org_a(), id);
    json::object logged = Newest(org_a(), id);
    EXPECT_EQ(logged["operation_type"], "UPDATE") << step.description;
    EXPECT_EQ(logged["description"], json::value(step.description));
    EXPECT_EQ(logged["operator"],
              json::value(step.as_member ? member_name() : "admin"));
    EXPECT_EQ(Parsed(logged["old_value"]), before) << step.description;
    // Obsolete and restore log a copy of the record read before the
    // change, so its times are those of that read.
    json::object expected_after = after;
    // Only updated_at is taken from the earlier read. The other fields, the new status among them,
    // must match the record as it is after the change.
    if (std::string(step.method) == "POST") {
      expected_after["updated_at"] = before["updated_at"];
    }
    EXPECT_EQ(Parsed(logged["new_value"]), expected_after) << step.description;
  }
  // One creation and eight steps make 9 entries, including the three steps that changed nothing.
  EXPECT_EQ(LogsOf(org_a(), id).size(), 1 + std::size(steps));
}

TEST_F(ChangeLogTest, RefusedChangesLeaveNoEntry) {
  int64_t category = NewCategories(org_a()).sub;
  int64_t id =
      Created(org_a(), MaterialBody(category, Unique("NL")))["id"].as_int64();
  // The quantity on hand is what makes the obsolete request below end in 409.
  AddBalance(org_a(), id, "1");
  EXPECT_EQ(Admin(org_a(), "POST", MaterialPath(id, "/obsolete")).status, 409);
  EXPECT_EQ(
      Admin(org_a(), "PUT", MaterialPath(id), json::object{{"category_id", 0}})
          .status,
      400);
  // The one entry is that of the creation.
  EXPECT_EQ(LogsOf(org_a(), id).size(), 1u);
}

// Creation and update stand when their entry cannot be written (a warning
// goes to the process log); obsolete and restore are undone with it.
TEST_F(ChangeLogTest, FailedLogWritesUndoOnlyObsoleteAndRestore) {
  // This material is created while the log table is still there, so its own entry is written and
  // adds no warning to the count below.
  int64_t category = NewCategories(org_a()).sub;
  int64_t existing =
      Created(org_a(), MaterialBody(category, Unique("FL")))["id"].as_int64();
  // With the table renamed, writes to the log fail while the materials table keeps working. The
  // name is put back before the first check, because the checks and later tests use the same
  // database.
  db().Exec("RENAME TABLE material_logs TO material_logs_away");
  std::string code = Unique("FL");
  HttpResponse created = CreateMaterial(org_a(), MaterialBody(category, code));
  HttpResponse updated =
      Admin(org_a(), "PUT", MaterialPath(existing),
            json::object{{"category_id", category}, {"name", "改名"}});
  HttpResponse obsoleted =
      Admin(org_a(), "POST", MaterialPath(existing, "/obsolete"));
  db().Exec("RENAME TABLE material_logs_away TO material_logs");

  EXPECT_EQ(created.status, 201);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM materials WHERE material_code = '" +
                   code + "'"),
            "1");
  EXPECT_EQ(Data(updated).at("name"), "改名");
  EXPECT_EQ(obsoleted.status, 500);
  // The status is still active, so the obsolete was rolled back, and version 2 accounts for the
  // update alone.
  EXPECT_EQ(Scalar("SELECT CONCAT(status, '/', version) FROM materials WHERE "
                   "id = " +
                   std::to_string(existing)),
            "active/2");
  std::string log = ServerLog();
  size_t warnings = 0;
  // Each search starts one character after the last hit, so every occurrence counts once. The
  // expected 2 are the creation and the update; the failed obsolete answers 500 and adds none. The
  // whole log text is searched, so the same warning from another test in it would break the count.
  for (size_t at = log.find("Warning: failed to create material log: ");
       at != std::string::npos;
       at = log.find("Warning: failed to create material log: ", at + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 2u) << log;
}

TEST_F(ChangeLogTest, PerMaterialListIsScopedToTheOrganization) {
  int64_t id = Created(org_a(), MaterialBody(NewCategories(org_a()).sub,
                                             Unique("PM")))["id"]
                   .as_int64();
  std::string path = "/api/logs/materials/" + std::to_string(id);
  // Sent as a member, which shows that reading the list does not take an administrator.
  EXPECT_EQ(
      Body(Call(member(), org_a(), "GET", path))["data"].as_array().size(), 1u);
  // Another organization's material gets the same answer as id 0, so the reply does not reveal
  // that it exists. Only an id that is no number is a 400.
  ExpectRefused({
      {org_b(), path, 404, "material not found"},
      {org_a(), "/api/logs/materials/0", 404, "material not found"},
      {org_a(), "/api/logs/materials/abc", 400, "invalid material id"},
  });
  // A material without entries lists [].
  db().Exec("DELETE FROM material_logs WHERE material_id = " +
            std::to_string(id));
  // The material itself still exists, which is why this is an empty list and not the 404 above.
  EXPECT_EQ(Body(Admin(org_a(), "GET", path))["data"], json::array());
}

TEST_F(ChangeLogTest, ListFiltersAndPages) {
  // A fresh organization holds no other entries, so the unfiltered list and the total of 4 can be
  // checked exactly.
  int64_t organization = NewOrganization();
  int64_t category = NewCategories(organization).sub;
  std::vector<int64_t> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(
        Created(organization, MaterialBody(category, Unique("LL")))["id"]
            .as_int64());
  }
  ASSERT_EQ(
      Admin(organization, "POST", MaterialPath(ids[0], "/obsolete")).status,
      200);
  // Entries: CREATE x3, then UPDATE of the first; dated for the filters.
  db().Exec(
      "UPDATE material_logs SET created_at = CASE operation_type WHEN "
      "'CREATE' THEN '2026-01-02 10:00:00' ELSE '2026-01-03 08:00:00' END "
      "WHERE material_id IN (" +
      std::to_string(ids[0]) + ", " + std::to_string(ids[1]) + ", " +
      std::to_string(ids[2]) + ")");
  // Another organization's material never shows, whatever the filter.
  int64_t foreign = Created(org_b(), MaterialBody(NewCategories(org_b()).sub,
                                                  Unique("LL")))["id"]
                        .as_int64();

  auto list = [&](const std::string& query) {
    return Data(Admin(organization, "GET", "/api/logs" + query));
  };
  // Reduces a page to strings such as "CREATE:12", type and material id, so that one comparison
  // covers both content and order.
  auto described = [&](const std::string& query) {
    std::vector<std::string> entries;
    json::value page = list(query);
    for (const json::value& item : page.at("items").as_array()) {
      entries.push_back(std::string(item.at("operation_type").as_string()) +
                        ":" +
                        std::to_string(item.at("material_id").as_int64()));
    }
    return entries;
  };
  auto entry = [](const char* type, int64_t id) {
    return std::string(type) + ":" + std::to_string(id);
  };
  using Entries = std::vector<std::string>;

  // The three creations share one created_at, so their order here shows that equal times are also
  // listed with the latest entry first.
  EXPECT_EQ(described(""),
            (Entries{entry("UPDATE", ids[0]), entry("CREATE", ids[2]),
                     entry("CREATE", ids[1]), entry("CREATE", ids[0])}));
  EXPECT_EQ(described("?operation_type=UPDATE"),
            Entries{entry("UPDATE", ids[0])});
  EXPECT_EQ(described("?material_id=" + std::to_string(ids[1])),
            Entries{entry("CREATE", ids[1])});
  EXPECT_EQ(described("?material_id=" + std::to_string(foreign)), Entries{});
  // Unlike the per-material path, the filter answers an id that is no number with an empty page
  // and not with 400.
  EXPECT_EQ(described("?material_id=abc"), Entries{});
  // An end date without a time takes in its whole day, so the creations at 10:00 count. With 09:59
  // added, the next check finds none.
  EXPECT_EQ(described("?end_date=2026-01-02").size(), 3u);
  EXPECT_EQ(described("?end_date=2026-01-02+09:59"), Entries{});
  EXPECT_EQ(described("?start_date=2026-01-03&end_date=2026-01-03"),
            Entries{entry("UPDATE", ids[0])});
  // The creations at 10:00:00 fall one second short, which leaves the update of the next day.
  EXPECT_EQ(described("?start_date=2026-01-02+10:00:01").size(), 1u);
  EXPECT_EQ(Admin(organization, "GET", "/api/logs?start_date=garbage").status,
            200);

  // Offset 1 plus 2 items reaches 3 of 4, so more remain; offset 2 plus 2 reaches 4 and has_more
  // turns false. The total ignores paging.
  json::value page = list("?limit=2&offset=1");
  EXPECT_EQ(page.at("total"), 4);
  EXPECT_EQ(page.at("has_more"), true);
  EXPECT_EQ(page.at("items").as_array().size(), 2u);
  EXPECT_EQ(list("?limit=2&offset=2").at("has_more"), false);
  struct Paging {
    const char* query;
    int limit;
    int offset;
  } pagings[] = {{"?limit=500", 100, 0}, {"?limit=0", 20, 0},
                 {"?limit=-5", 20, 0},   {"?limit=x", 20, 0},
                 {"?offset=-1", 20, 0},  {"?offset=2", 20, 2}};
  // A limit over 100 is cut to 100, while zero, negative or unreadable limits fall back to 20. A
  // negative offset becomes 0. None of them is refused.
  for (const Paging& p : pagings) {
    json::value data = list(p.query);
    EXPECT_EQ(data.at("limit"), p.limit) << p.query;
    EXPECT_EQ(data.at("offset"), p.offset) << p.query;
  }
  // Even without entries the page has all its fields, with items as [] and not null.
  EXPECT_EQ(Data(Admin(NewOrganization(), "GET", "/api/logs")),
            (json::object{{"items", json::array()},
                          {"limit", 20},
                          {"offset", 0},
                          {"total", 0},
                          {"has_more", false}}));
}

}  // namespace
}  // namespace materialtest
