#pragma once

// How a change of a material reads in its change log.

#include <string>
#include <string_view>
#include <vector>

#include "model/material.h"
#include "model/material_log.h"

namespace service {

// active reads 启用, obsolete 作废; other statuses stay as they are.
std::string materialStatusLabel(std::string_view status);

// One "label：old → new" item per differing field, in a fixed order (code,
// name, spec, model, category, base unit, unit, status), an empty value
// shown as 空, then 物料图片：已更新 when the image changed. Ids other than
// category and unit, the version and times never count.
std::vector<std::string> materialChanges(const model::Material& oldMaterial,
                                         const model::Material& newMaterial);

// 修改物料：<new name>, followed by the changes in full-width parentheses
// when there are any.
std::string updateDescription(const model::Material& newMaterial,
                              const model::Material* oldMaterial);

// The record as the API writes it; null when there is none.
std::string materialJSON(const model::Material* material);

// An UPDATE entry comparing the two records.
model::MaterialLog buildUpdateLog(const model::Material& newMaterial,
                                  const model::Material* oldMaterial,
                                  std::string_view operatorName);

}  // namespace service
