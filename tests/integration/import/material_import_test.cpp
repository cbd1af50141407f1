// Importing a catalogue from a sheet: all rows or none, every refused row
// reported, numbering in row order, materials already there skipped, a
// keyed upload created once.
#include <string>
#include <vector>

#include "material_fixture.h"
#include "sheet_upload.h"

namespace materialtest {
namespace {

using identitytest::Body;
using identitytest::IsFailure;

// Posts sheets as the admin of a new organization and checks the answer against what the database
// then holds. The helpers build rows, send them, count what was stored and flatten the answer into
// strings that compare in one step.
class MaterialImportTest : public MaterialTest {
 protected:
  // A fresh organization with a subcategory (its code in `category_code_`)
  // and a unit (`unit_code_`), so counts are the test's own.
  void SetUp() override {
    MaterialTest::SetUp();
    // The base set-up may skip the test, and returning from it does not end this function, so the
    // requests below must not be sent.
    if (IsSkipped()) return;
    org_ = NewOrganization();
    category_code_ = Unique("SUB");
    // The top-level category comes first because the subcategory needs its id as parent. Rows use
    // the subcategory; a top-level code is refused.
    top_ = IDOf(Admin(org_, "POST", "/api/material-categories",
                      json::object{{"code", Unique("TOP")}, {"name", "原料"}}));
    category_ = IDOf(Admin(
        org_, "POST", "/api/material-categories",
        json::object{
            {"code", category_code_}, {"name", "钢材"}, {"parent_id", top_}}));
    unit_code_ = Unique("U");
    unit_ = IDOf(Admin(org_, "POST", "/api/units",
                       json::object{{"code", unit_code_}, {"name", "千克"}}));
  }

  // The smallest row that is accepted when it has a code; tests add or overwrite single fields to
  // get the case they want.
  json::object Row(const std::string& code, const std::string& name = "螺栓") {
    return {{"material_code", code},
            {"name", name},
            {"category_code", category_code_}};
  }
  HttpResponse Import(const json::array& rows, bool dry_run = false,
                      const std::string& key = "") {
    return importtest::PostSheet(port(), admin(), org_, "/api/materials/import",
                                 rows, dry_run, key);
  }
  // Yields the count as text, which is why tests compare it with "2" and not 2. The argument is
  // pasted into the SQL as it is, so it may carry joins and conditions.
  std::string Count(const std::string& table_where) {
    return Scalar("SELECT COUNT(*) FROM " + table_where);
  }
  std::string Materials() {
    return Count("materials WHERE organization_id = " + std::to_string(org_));
  }
  std::string Logs() {
    // Log entries are tied to the organization through their material, hence the join.
    return Count(
        "material_logs ml JOIN materials m ON m.id = ml.material_id WHERE "
        "m.organization_id = " +
        std::to_string(org_));
  }
  // "row:field:message" of each refused row, in answer order.
  static std::vector<std::string> Findings(const json::value& data,
                                           const char* key) {
    // The key selects "errors" or "skipped", whose entries have the same shape. A missing member
    // makes at() throw, so a changed answer format fails the test.
    std::vector<std::string> found;
    for (const json::value& issue : data.at(key).as_array()) {
      found.push_back(std::to_string(issue.at("row").as_int64()) + ":" +
                      std::string(issue.at("field").as_string()) + ":" +
                      std::string(issue.at("message").as_string()));
    }
    return found;
  }
  static std::vector<std::string> Codes(const json::value& data) {
    std::vector<std::string> codes;
    for (const json::value& m : data.at("materials").as_array()) {
      codes.push_back(std::string(m.at("material_code").as_string()));
    }
    return codes;
  }

  int64_t org_ = 0;
  int64_t top_ = 0;
  int64_t category_ = 0;
  int64_t unit_ = 0;
  std::string category_code_;
  std::string unit_code_;
};

TEST_F(MaterialImportTest, AWholeSheetIsCreatedWithItsChangeLog) {
  // This row fills every optional field and the next one none, so one import covers both the
  // stored values and the defaults.
  json::object full = Row(Unique("IM"), "六角螺栓");
  full["unit_code"] = unit_code_;
  full["unit"] = "kg";
  full["spec"] = "M8 x 30";
  full["manufacturer_model"] = "HX-8";
  // Codes of categories and units are compared as the database compares
  // them: letter case does not matter.
  json::object lower = Row(Unique("IM"), "垫圈");
  std::string lowered = category_code_;
  for (char& c : lowered) c = char(std::tolower(c));
  lower["category_code"] = lowered;

  HttpResponse answer = Import({full, lower});
  ASSERT_EQ(answer.status, 201) << answer.body;
  json::object body = Body(answer);
  EXPECT_EQ(body["message"], "Materials imported successfully");
  json::value data = body["data"];
  EXPECT_EQ(data.at("created"), 2);
  EXPECT_EQ(data.at("total"), 2);
  EXPECT_TRUE(data.at("skipped").as_array().empty());
  EXPECT_TRUE(data.at("errors").as_array().empty());
  int64_t id = data.at("materials").at(0).at("id").as_int64();
  // Row numbers start at 1 and count the rows as sent.
  EXPECT_EQ(data.at("materials").at(0).at("row"), 1);

  json::object stored = Get(org_, id);
  EXPECT_EQ(stored["material_code"], full["material_code"]);
  EXPECT_EQ(stored["name"], "六角螺栓");
  EXPECT_EQ(stored["category_id"], category_);
  EXPECT_EQ(stored["base_unit_id"], unit_);
  EXPECT_EQ(stored["unit"], "kg");
  EXPECT_EQ(stored["spec"], "M8 x 30");
  EXPECT_EQ(stored["manufacturer_model"], "HX-8");
  EXPECT_EQ(stored["status"], "active");
  EXPECT_EQ(stored["version"], 1);
  // Creation's defaults: "pcs" without a unit, no model or base unit.
  json::object plain =
      Get(org_, data.at("materials").at(1).at("id").as_int64());
  EXPECT_EQ(plain["unit"], "pcs");
  EXPECT_FALSE(plain.contains("manufacturer_model"));
  EXPECT_FALSE(plain.contains("base_unit_id"));

  // One CREATE entry each, as creating the material writes it.
  json::value logs =
      Data(Admin(org_, "GET", "/api/logs/materials/" + std::to_string(id)));
  ASSERT_EQ(logs.as_array().size(), 1u);
  const json::value& entry = logs.at(0);
  EXPECT_EQ(entry.at("operation_type"), "CREATE");
  EXPECT_EQ(entry.at("description"), "新增物料：六角螺栓");
  EXPECT_EQ(entry.at("operator"), "admin");
  EXPECT_FALSE(entry.as_object().contains("old_value"));
  // The new value is stored as JSON text inside the entry, so it is parsed a second time.
  // Comparing id and created_at with the stored material shows that the log describes the row as
  // written, not as uploaded.
  json::value logged = json::parse(entry.at("new_value").as_string());
  EXPECT_EQ(logged.at("id"), id);
  EXPECT_EQ(logged.at("created_at"), stored["created_at"]);
  EXPECT_EQ(logged.at("base_unit_id"), unit_);
  EXPECT_EQ(Logs(), "2");
}

TEST_F(MaterialImportTest, EveryRefusedRowIsListedAndNothingIsWritten) {
  // The other organization's category and unit, and this one's top-level
  // and inactive ones, are not usable here.
  int64_t other = NewOrganization();
  std::string foreign_category = Unique("FSUB");
  int64_t foreign_top =
      IDOf(Admin(other, "POST", "/api/material-categories",
                 json::object{{"code", Unique("FTOP")}, {"name", "外"}}));
  IDOf(Admin(other, "POST", "/api/material-categories",
             json::object{{"code", foreign_category},
                          {"name", "外"},
                          {"parent_id", foreign_top}}));
  std::string foreign_unit = Unique("FU");
  IDOf(Admin(other, "POST", "/api/units",
             json::object{{"code", foreign_unit}, {"name", "外"}}));
  std::string inactive_unit = Unique("IU");
  IDOf(Admin(
      org_, "POST", "/api/units",
      json::object{
          {"code", inactive_unit}, {"name", "停"}, {"status", "inactive"}}));
  // SetUp() keeps only the id of the top-level category, so its generated code is read back from
  // the database.
  std::string top_code =
      std::string(Scalar("SELECT code FROM material_categories WHERE id = " +
                         std::to_string(top_)));
  std::string taken = Unique("IM");
  std::string rule_free = Unique("IM");

  json::object unnamed = Row(Unique("IM"), "");
  json::object foreign = Row(Unique("IM"));
  foreign["category_code"] = foreign_category;
  json::object top = Row(Unique("IM"));
  top["category_code"] = top_code;
  json::object no_category = Row(Unique("IM"));
  no_category["category_code"] = "";
  json::object foreign_base = Row(Unique("IM"));
  foreign_base["unit_code"] = foreign_unit;
  json::object inactive_base = Row(Unique("IM"));
  inactive_base["unit_code"] = inactive_unit;
  json::object long_spec = Row(Unique("IM"));
  // One character over the limit of 500.
  long_spec["spec"] = std::string(501, 'x');
  // Only the second use of a code is refused, and its message names the first: row 9 is reported
  // as a repeat of row 8.
  json::object twice = Row(taken);
  json::object again = Row(taken);
  json::object fine = Row(rule_free);
  json::object no_code = Row("");  // the category has no rule

  const std::string missing_name =
      "Key: 'CreateMaterialRequest.Name' Error:Field validation for 'Name' "
      "failed on the 'required' tag";
  const std::string missing_code =
      "Key: 'CreateMaterialRequest.MaterialCode' Error:Field validation for "
      "'MaterialCode' failed on the 'required' tag";
  std::string before = Materials();
  // The dry run goes first, and both passes must list the same errors and leave the count
  // unchanged.
  for (bool dry_run : {true, false}) {
    HttpResponse answer =
        Import({unnamed, foreign, top, no_category, foreign_base, inactive_base,
                long_spec, twice, again, fine, no_code},
               dry_run);
    ASSERT_EQ(answer.status, 400) << answer.body;
    json::object body = Body(answer);
    EXPECT_EQ(body["code"], 400);
    // Of the eleven rows, 8 and 10 are fine; rows 1 to 7, 9 and 11 are refused. The two good rows
    // must not be written either.
    EXPECT_EQ(body["message"], "9 行数据有误，未导入任何数据");
    EXPECT_EQ(Findings(body["data"], "errors"),
              (std::vector<std::string>{
                  "1:name:" + missing_name,
                  "2:category_code:请选择有效的小类类型",
                  "3:category_code:请选择有效的小类类型",
                  "4:category_code:请选择有效的小类类型",
                  "5:unit_code:请选择有效的单位",
                  "6:unit_code:请选择有效的单位",
                  "7:spec:长度不能超过 500 个字符",
                  "9:material_code:物料编码与第 8 行重复",
                  "11:material_code:" + missing_code,
              }));
    EXPECT_EQ(Materials(), before);
  }
  EXPECT_EQ(Logs(), "0");
}

TEST_F(MaterialImportTest, RowsWithoutACodeAreNumberedInRowOrder) {
  std::string prefix = Unique("N") + "-";
  int64_t rule = NewRule(org_, category_, prefix, 3);
  // Pads to three digits, as the rule does: 4 becomes "004", and 1000 is already longer and stays
  // as it is.
  auto code = [&](int n) {
    std::string digits = std::to_string(n);
    return prefix +
           std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
  };
  // 004 exists already; 002 is typed further down the sheet.
  Created(org_, MaterialBody(category_, code(4)));
  // Names differ: a row without a code that equals a stored material would
  // be skipped.
  json::array rows{Row("", "螺栓 1"), Row("", "螺栓 2"), Row(code(2)),
                   Row("", "螺栓 4"), Row("", "螺栓 5")};

  // A dry run shows the numbers an import would take and keeps them free.
  HttpResponse preview = Import(rows, true);
  ASSERT_EQ(preview.status, 200) << preview.body;
  json::value previewed = Data(preview);
  EXPECT_EQ(previewed.at("dry_run"), true);
  EXPECT_EQ(previewed.at("materials").at(0).at("id"), 0);
  // Row 1 takes 001. Row 2 skips 002, which row 3 claims by typing it, and takes 003. Row 4 skips
  // the stored 004 and takes 005, and row 5 takes 006.
  std::vector<std::string> expected{code(1), code(3), code(2), code(5),
                                    code(6)};
  EXPECT_EQ(Codes(previewed), expected);
  EXPECT_EQ(Materials(), "1");
  // Reads the next number of the rule from the database, so that a number used up without a
  // material would show.
  auto counter = [&] {
    return Scalar("SELECT next_sequence FROM code_rules WHERE id = " +
                  std::to_string(rule));
  };
  EXPECT_EQ(counter(), "1");

  json::value imported = Data(Import(rows), 201);
  EXPECT_EQ(Codes(imported), expected);
  // One past the highest number given out, 006, although the import generated only four codes
  // itself.
  EXPECT_EQ(counter(), "7");
  // The material created beforehand and the five imported ones.
  EXPECT_EQ(Materials(), "6");

  // The next 1000 numbers taken: the rule finds no code, as creation's
  // does not, for this row and the ones after it.
  std::string values;
  // Numbers 007 to 1006 are exactly 1000 codes. They are inserted straight into the table, so the
  // counter of the rule stays at 7 and the search for a free number starts at the first taken one.
  for (int n = 7; n <= 1006; ++n) {
    if (!values.empty()) values += ", ";
    values += "(" + std::to_string(org_) + ", '" + code(n) +
              "', 'taken', '', '', 'active', 1)";
  }
  db().Exec(
      "INSERT INTO materials (organization_id, material_code, name, spec, "
      "unit, status, version) VALUES " +
      values);
  const std::string exhausted =
      "material_code:编码规则 " + prefix + " 的可用流水号已用尽";
  // The first row has a code of its own and is valid, so only rows 2 and 3 are reported, yet the
  // whole sheet is refused.
  HttpResponse refused =
      Import({Row(Unique("IM")), Row("", "螺母 2"), Row("", "螺母 3")});
  ASSERT_EQ(refused.status, 400) << refused.body;
  EXPECT_EQ(Findings(Body(refused)["data"], "errors"),
            (std::vector<std::string>{"2:" + exhausted, "3:" + exhausted}));
  // A failed search must not move the counter.
  EXPECT_EQ(counter(), "7");
}

TEST_F(MaterialImportTest, ASheetImportedTwiceCreatesNothingTheSecondTime) {
  json::array rows{Row(Unique("IM")), Row(Unique("IM"))};
  // A code stored in another letter case is the same code.
  std::string existing = Unique("IM");
  Created(org_, MaterialBody(category_, existing));
  std::string upper = existing;
  for (char& c : upper) c = char(std::toupper(c));
  json::object known = Row(upper);
  known["category_code"] = "no such category";  // skipped, so not checked
  rows.push_back(known);

  // A skipped row is not an error: the other two rows are still created and the answer is a 201.
  json::value first = Data(Import(rows), 201);
  EXPECT_EQ(first.at("created"), 2);
  EXPECT_EQ(Findings(first, "skipped"),
            (std::vector<std::string>{"3:material_code:物料编码已存在"}));
  std::string materials = Materials();
  std::string logs = Logs();

  // The answer stays 201 even when every row is skipped and nothing is created.
  json::value second = Data(Import(rows), 201);
  EXPECT_EQ(second.at("created"), 0);
  EXPECT_TRUE(second.at("materials").as_array().empty());
  EXPECT_EQ(Findings(second, "skipped"),
            (std::vector<std::string>{"1:material_code:物料编码已存在",
                                      "2:material_code:物料编码已存在",
                                      "3:material_code:物料编码已存在"}));
  EXPECT_EQ(Materials(), materials);
  EXPECT_EQ(Logs(), logs);
}

TEST_F(MaterialImportTest, CodesAreTheSameCodeWhenTheDatabaseSaysSo) {
  // The columns' collation ignores the case of any script and the width of
  // letters, not just ASCII case.
  std::string stored = Unique("IM") + "É";
  Created(org_, MaterialBody(category_, stored));
  std::string twin = Unique("IM");
  // "É" takes two bytes in UTF-8, so cutting two bytes removes the whole letter before its
  // lower-case form is added.
  const std::string again = stored.substr(0, stored.size() - 2) + "é";
  // Row 1 equals the stored code. Rows 2 and 3 differ only in the case of a non-ASCII letter, and
  // rows 4 and 5 in both width and case. The shared prefix leaves the last letter as the only
  // difference.
  json::array rows{Row(again), Row(twin + "Ü"), Row(twin + "ü"),
                   Row(twin + "ｘ"), Row(twin + "X")};
  for (bool dry_run : {true, false}) {
    HttpResponse answer = Import(rows, dry_run);
    ASSERT_EQ(answer.status, 400) << answer.body;
    json::value data = Body(answer)["data"];
    // The skipped row is listed even though the sheet is refused for its repeats, so the two lists
    // are independent.
    EXPECT_EQ(Findings(data, "skipped"),
              (std::vector<std::string>{"1:material_code:物料编码已存在"}));
    EXPECT_EQ(
        Findings(data, "errors"),
        (std::vector<std::string>{"3:material_code:物料编码与第 2 行重复",
                                  "5:material_code:物料编码与第 4 行重复"}));
  }
  // With the repeats in rows 3 and 5 left out, the stored code is skipped again and the other two
  // rows are created, which makes three materials in all.
  json::value imported =
      Data(Import(json::array{rows[0], rows[1], rows[3]}), 201);
  EXPECT_EQ(imported.at("created"), 2);
  EXPECT_EQ(Materials(), "3");
}

TEST_F(MaterialImportTest, RowsWithoutACodeEqualToAMaterialAreSkipped) {
  NewRule(org_, category_, Unique("E") + "-", 3);
  json::object full = Row("", "法兰");
  full["unit_code"] = unit_code_;
  full["unit"] = "片";
  full["spec"] = "DN50";
  full["manufacturer_model"] = "F-50";
  // The second row leaves the optional fields out, so matching is tested with values present and
  // with values absent.
  json::array rows{full, Row("", "法兰")};
  json::value first = Data(Import(rows), 201);
  // Has to stop the test on failure, because the first two codes are indexed below.
  ASSERT_EQ(first.at("created"), 2);
  std::vector<std::string> codes = Codes(first);

  // Rows that differ in any field, even in letter case, are new materials.
  json::object other_spec = full;
  other_spec["spec"] = "DN80";
  json::object other_model = full;
  other_model["manufacturer_model"] = "";
  json::object other_unit = full;
  other_unit["unit"] = "";
  json::object other_base = full;
  other_base["unit_code"] = "";
  json::object other_case = full;
  other_case["spec"] = "dn50";
  // Appended at the end, so the two known rows keep numbers 1 and 2 in the expected messages.
  rows.insert(rows.end(),
              {other_spec, other_model, other_unit, other_base, other_case});
  const std::vector<std::string> skipped{
      "1:material_code:物料已存在（编码 " + codes[0] + "）",
      "2:material_code:物料已存在（编码 " + codes[1] + "）"};
  json::value preview = Data(Import(rows, true));
  EXPECT_EQ(Findings(preview, "skipped"), skipped);
  EXPECT_EQ(preview.at("created"), 5);
  json::value second = Data(Import(rows), 201);
  EXPECT_EQ(Findings(second, "skipped"), skipped);
  EXPECT_EQ(second.at("created"), 5);
  // Two materials from the first import and five from the last; the dry run between them added
  // none.
  EXPECT_EQ(Materials(), "7");

  // An obsolete material is not taken for the row.
  ASSERT_EQ(Admin(org_, "POST",
                  "/api/materials/" +
                      std::to_string(
                          first.at("materials").at(1).at("id").as_int64()) +
                      "/obsolete")
                .status,
            200);
  // The plain row matched the second material until that became obsolete, so now it is created as
  // new.
  json::value third = Data(Import(json::array{Row("", "法兰")}), 201);
  EXPECT_EQ(third.at("created"), 1);
  EXPECT_TRUE(third.at("skipped").as_array().empty());
}

TEST_F(MaterialImportTest, AKeyedUploadIsCreatedOnce) {
  // With a rule in place the row without a code gets a generated one. A repeat that was carried
  // out again could take a fresh number and would show in the counts.
  NewRule(org_, category_, Unique("K") + "-", 4);
  json::array rows{Row(""), Row(Unique("IM"))};
  const std::string key = Unique("sheet");

  // The callback sends the same rows each time and leaves the choice of dry run and key to the
  // helper. The counts below show that its calls together created the two rows and their log
  // entries once.
  importtest::ExpectAnsweredOnceUnderKey(
      [&](bool dry_run, const std::string& sent) {
        return Import(rows, dry_run, sent);
      },
      key);
  EXPECT_EQ(Materials(), "2");
  EXPECT_EQ(Logs(), "2");

  // The key belongs to that sheet; a malformed key books nothing.
  EXPECT_TRUE(
      IsFailure(Import({Row(Unique("IM"))}, false, key), 422,
                "Idempotency-Key was already used for a different request"));
  // One character over the limit of 255.
  EXPECT_TRUE(
      IsFailure(Import({Row(Unique("IM"))}, false, std::string(256, 'k')), 400,
                "Idempotency-Key must be 1 to 255 visible ASCII characters"));
  EXPECT_EQ(Materials(), "2");

  // A refused sheet keeps its key free for the corrected one.
  const std::string retried = Unique("sheet");
  json::object unnamed = Row(Unique("IM"), "");
  // The key is used with a sheet that fails. The corrected sheet differs from it and is still
  // accepted under the same key, where a key already booked would give 422 as above.
  EXPECT_EQ(Import({unnamed}, false, retried).status, 400);
  unnamed["name"] = "垫片";
  EXPECT_EQ(Import({unnamed}, false, retried).status, 201);
  EXPECT_EQ(Materials(), "3");
}

TEST_F(MaterialImportTest, ASheetHoldsAtMostTenThousandRows) {
  json::array rows;
  // One row over the limit, each with its own code, so that repeats cannot be the reason for the
  // refusal.
  for (int i = 0; i < 10001; ++i) rows.push_back(Row("X" + std::to_string(i)));
  EXPECT_TRUE(
      IsFailure(Import(rows), 400, "rows must not hold more than 10000 rows"));
  EXPECT_TRUE(IsFailure(
      Import(json::array{}), 400,
      "Key: 'ImportMaterialsRequest.Rows' Error:Field validation for 'Rows' "
      "failed on the 'min' tag"));
  EXPECT_EQ(Materials(), "0");

  // Exactly 10000 rows remain, which is still allowed. A dry run shows this without writing them,
  // so the count stays at zero.
  rows.pop_back();
  json::value data = Data(Import(rows, true));
  EXPECT_EQ(data.at("created"), 10000);
  EXPECT_EQ(Materials(), "0");
}

}  // namespace
}  // namespace materialtest
