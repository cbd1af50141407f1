/*
 * Checks the text and records written to the material log when a material is edited, plus two
 * small helpers for log filtering and image names. Bolt supplies the starting record; a case
 * alters a copy, and comparing the two yields a headline followed by one item per changed field.
 * The update log adds both records as JSON. Expected strings are compared whole, so wording,
 * punctuation and field order all matter.
 */
#include "service/material_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repository/material_log.h"
#include "service/image_upload.h"

namespace service {
namespace {

// Leaves the manufacturer model, base unit and image unset, so cases can show how a missing value
// reads.
model::Material Bolt() {
  model::Material m;
  m.ID = 7;
  m.OrganizationID = 3;
  m.MaterialCode = "M-1";
  m.Name = "螺栓";
  m.Spec = "M8";
  m.CategoryID = 12;
  m.Unit = "个";
  m.Status = "active";
  m.Version = 2;
  m.CreatedAt = util::Time::FromUnixSeconds(1791451800);
  m.UpdatedAt = m.CreatedAt;
  return m;
}

TEST(MaterialChangesTest, DescriptionsReadAsTheLogShowsThem) {
  struct Case {
    const char* what;
    void (*change)(model::Material&);
    std::string description;
  } cases[] = {
      {"nothing changed", [](model::Material&) {}, "修改物料：螺栓"},
      {"version and times never count",
       [](model::Material& m) {
         m.Version = 9;
         m.UpdatedAt = util::Time::FromUnixSeconds(1800000000);
       },
       "修改物料：螺栓"},
      {"renamed and made obsolete",
       [](model::Material& m) {
         // The headline takes the new name, and stored status codes are shown as labels: active as
         // 启用, obsolete as 作废.
         m.Name = "六角螺栓";
         m.Status = "obsolete";
       },
       "修改物料：六角螺栓（名称：螺栓 → 六角螺栓；状态：启用 → 作废）"},
      {"spec cleared", [](model::Material& m) { m.Spec.clear(); },
       "修改物料：螺栓（规格：M8 → 空）"},
      {"every field in order, then the image",
       [](model::Material& m) {
         // Set in the reverse of the order in which the description lists them. The status 停用
         // comes out just as it was set.
         m.MaterialImage = "/uploads/1_2.png";
         m.Status = "停用";
         m.Unit = "kg";
         m.BaseUnitID = 5;
         m.CategoryID.reset();
         m.ManufacturerModel = "X-1";
         m.Spec = "M10";
         m.Name = "螺母";
         m.MaterialCode = "M-2";
       },
       "修改物料：螺母（物料编码：M-1 → M-2；名称：螺栓 → 螺母；规格：M8 → "
       "M10；厂商型号：空 → X-1；分类：12 → 空；基本单位：空 → 5；单位：个 → "
       "kg；状态：启用 → 停用；物料图片：已更新）"},
      {"case counts", [](model::Material& m) { m.Unit = "個"; },
       "修改物料：螺栓（单位：个 → 個）"},
  };
  for (const Case& c : cases) {
    model::Material before = Bolt();
    model::Material after = Bolt();
    c.change(after);
    EXPECT_EQ(updateDescription(after, &before), c.description) << c.what;
  }
  // With no earlier record there is nothing to compare, so the headline stands alone.
  EXPECT_EQ(updateDescription(Bolt(), nullptr), "修改物料：螺栓");
}

TEST(MaterialChangesTest, ImageItemHidesThePaths) {
  model::Material before = Bolt();
  before.MaterialImage = "";
  model::Material after = Bolt();
  EXPECT_TRUE(materialChanges(before, after).empty());  // null reads as ""
  after.MaterialImage = "/uploads/a.png";
  EXPECT_EQ(materialChanges(before, after),
            std::vector<std::string>{"物料图片：已更新"});
}

TEST(MaterialChangesTest, UpdateLogCarriesBothRecordsAsTheApiWritesThem) {
  model::Material before = Bolt();
  model::Material after = Bolt();
  after.Status = "obsolete";
  after.Version = 3;
  after.Name = "<b>&";
  model::MaterialLog log = buildUpdateLog(after, &before, "alice");
  EXPECT_EQ(log.OperationType, "UPDATE");
  EXPECT_EQ(log.MaterialID, 7);
  EXPECT_EQ(log.Operator, "alice");
  // Unset fields, such as the base unit, are left out of the JSON rather than written as null.
  // Both times are 1791451800, which is 2026-10-08T09:30:00Z.
  EXPECT_EQ(
      log.OldValue,
      R"({"id":7,"organization_id":3,"material_code":"M-1","name":"螺栓",)"
      R"("spec":"M8","category_id":12,"unit":"个","status":"active",)"
      R"("version":2,"created_at":"2026-10-08T09:30:00Z",)"
      R"("updated_at":"2026-10-08T09:30:00Z"})");
  EXPECT_EQ(log.NewValue,
            R"({"id":7,"organization_id":3,"material_code":"M-1",)"
            R"("name":"\u003cb\u003e\u0026","spec":"M8","category_id":12,)"
            R"("unit":"个","status":"obsolete","version":3,)"
            R"("created_at":"2026-10-08T09:30:00Z",)"
            R"("updated_at":"2026-10-08T09:30:00Z"})");
  // A missing earlier record is logged as the JSON text null, not as an empty string.
  EXPECT_EQ(buildUpdateLog(after, nullptr, "alice").OldValue, "null");
}

// A time written after a space, as HH:MM or HH:MM:SS, keeps the text as it is, and empty text also
// stays. The other cases get the end of day appended, even the T form that already has a time.
TEST(MaterialLogFilterTest, BareEndDatesCoverTheWholeDay) {
  struct Case {
    const char* text;
    const char* end;
  } cases[] = {
      {"", ""},
      {"2026-10-08", "2026-10-08 23:59:59"},
      {"2026-10-08 09:30", "2026-10-08 09:30"},
      {"2026-10-08 09:30:15", "2026-10-08 09:30:15"},
      {"2026-10-08T09:30:00", "2026-10-08T09:30:00 23:59:59"},
      {"2026-10-08 late", "2026-10-08 late 23:59:59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repository::normalizeEndDate(c.text), c.end) << c.text;
  }
}

// The extension is lower-cased and keeps its dot. In the my.photos case the last dot comes before
// a backslash, so it belongs to a folder and the result is empty.
TEST(ImageExtensionTest, LastDotWithNoPathSeparatorAfterIt) {
  struct Case {
    const char* name;
    const char* extension;
  } cases[] = {
      {"PHOTO.JPG", ".jpg"}, {"archive.png.exe", ".exe"},
      {"image", ""},         {"C:\\my.photos\\image", ""},
      {"dir.v1/photo", ""},  {"dir.v1/photo.WebP", ".webp"},
      {".png", ".png"},      {"photo.", "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(imageExtension(c.name), c.extension) << c.name;
  }
}

}  // namespace
}  // namespace service
