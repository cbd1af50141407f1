/*
 * Turns two states of a material into the text and the record of a change-log entry.
 * buildUpdateLog ties the parts together: it stores both states as JSON and asks updateDescription
 * for a sentence, which lists the differences materialChanges finds. Fields are compared as text,
 * so optional values and ids become strings first and a missing value equals an empty one.
 */
#include "service/material_changes.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "json/writer.h"

namespace service {
namespace {

std::string derefString(const std::optional<std::string>& value) {
  return value.value_or("");
}

// Gives the bare id as text, so a category change reads as ids such as 3 → 7; no name is looked
// up.
std::string derefID(const std::optional<int64_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

// The view may point into text, so the string must outlive its use; here the fields array holds
// it.
std::string_view OrEmptyMark(const std::string& text) {
  return text.empty() ? std::string_view("空") : std::string_view(text);
}

}  // namespace

std::string materialStatusLabel(std::string_view status) {
  if (status == "active") return "启用";
  if (status == "obsolete") return "作废";
  return std::string(status);
}

std::vector<std::string> materialChanges(const model::Material& oldMaterial,
                                         const model::Material& newMaterial) {
  // The texts are owned copies, since labels and ids are temporaries; the row order is the order
  // in the description.
  const struct {
    std::string_view label;
    std::string before;
    std::string after;
  } fields[] = {
      {"物料编码", oldMaterial.MaterialCode, newMaterial.MaterialCode},
      {"名称", oldMaterial.Name, newMaterial.Name},
      {"规格", oldMaterial.Spec, newMaterial.Spec},
      {"厂商型号", derefString(oldMaterial.ManufacturerModel),
       derefString(newMaterial.ManufacturerModel)},
      {"分类", derefID(oldMaterial.CategoryID),
       derefID(newMaterial.CategoryID)},
      {"基本单位", derefID(oldMaterial.BaseUnitID),
       derefID(newMaterial.BaseUnitID)},
      {"单位", oldMaterial.Unit, newMaterial.Unit},
      {"状态", materialStatusLabel(oldMaterial.Status),
       materialStatusLabel(newMaterial.Status)},
  };
  std::vector<std::string> changes;
  for (const auto& field : fields) {
    if (field.before == field.after) continue;
    changes.push_back(fmt::format("{}：{} → {}", field.label,
                                  OrEmptyMark(field.before),
                                  OrEmptyMark(field.after)));
  }
  // Compared apart from the table so that the entry says the image changed without printing its
  // value.
  if (derefString(oldMaterial.MaterialImage) !=
      derefString(newMaterial.MaterialImage)) {
    changes.emplace_back("物料图片：已更新");
  }
  return changes;
}

std::string updateDescription(const model::Material& newMaterial,
                              const model::Material* oldMaterial) {
  std::string description = fmt::format("修改物料：{}", newMaterial.Name);
  // Without an old record there is nothing to compare, and the entry's OldValue becomes the text
  // null.
  if (oldMaterial == nullptr) return description;
  std::vector<std::string> changes = materialChanges(*oldMaterial, newMaterial);
  if (changes.empty()) return description;
  return fmt::format("{}（{}）", description, fmt::join(changes, "；"));
}

std::string materialJSON(const model::Material* material) {
  if (material == nullptr) return "null";
  return json::Encode(*material);
}

model::MaterialLog buildUpdateLog(const model::Material& newMaterial,
                                  const model::Material* oldMaterial,
                                  std::string_view operatorName) {
  model::MaterialLog log;
  log.OperationType = "UPDATE";
  log.MaterialID = newMaterial.ID;
  log.OldValue = materialJSON(oldMaterial);
  log.NewValue = materialJSON(&newMaterial);
  log.Operator = std::string(operatorName);
  log.Description = updateDescription(newMaterial, oldMaterial);
  return log;
}

}  // namespace service
