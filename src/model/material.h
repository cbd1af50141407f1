#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "json/record.h"
#include "util/time.h"

namespace model {

// A material of one organization's catalogue. The code is fixed once the
// material exists; status is active or obsolete through the dedicated
// operations, but an update may write any text.
struct Material {
  int64_t ID = 0;
  int64_t OrganizationID = 0;
  std::string MaterialCode;
  std::string Name;
  std::optional<std::string> MaterialImage;  // URL of an uploaded image
  std::string Spec;
  std::optional<std::string> ManufacturerModel;
  std::optional<int64_t> CategoryID;  // an active subcategory when set
  std::optional<int64_t> BaseUnitID;  // an active unit when set
  std::string Unit;                   // free text shown with quantities
  std::string Status;
  int Version = 0;  // raised by every change, never compared
  util::Time CreatedAt;
  util::Time UpdatedAt;
};
BOOST_DESCRIBE_STRUCT(Material, (),
                      (ID, OrganizationID, MaterialCode, Name, MaterialImage,
                       Spec, ManufacturerModel, CategoryID, BaseUnitID, Unit,
                       Status, Version, CreatedAt, UpdatedAt))
constexpr auto JsonRecord(const Material*) {
  return json::Record(
      "Material",
      {{"MaterialImage", R"(json:"material_image,omitempty")"},
       {"Spec", R"(json:"spec,omitempty")"},
       {"ManufacturerModel", R"(json:"manufacturer_model,omitempty")"},
       {"CategoryID", R"(json:"category_id,omitempty")"},
       {"BaseUnitID", R"(json:"base_unit_id,omitempty")"},
       {"Unit", R"(json:"unit,omitempty")"}});
}

// The organization always comes from the request context; the body's is
// read and dropped.
struct CreateMaterialRequest {
  int64_t OrganizationID = 0;
  std::string MaterialCode;
  std::string Name;
  std::optional<std::string> MaterialImage;
  std::string Spec;
  std::optional<std::string> ManufacturerModel;
  std::optional<int64_t> CategoryID;
  std::optional<int64_t> BaseUnitID;
  std::string Unit;
};
BOOST_DESCRIBE_STRUCT(CreateMaterialRequest, (),
                      (OrganizationID, MaterialCode, Name, MaterialImage, Spec,
                       ManufacturerModel, CategoryID, BaseUnitID, Unit))
constexpr auto JsonRecord(const CreateMaterialRequest*) {
  return json::Record("CreateMaterialRequest",
                      {{"MaterialCode", R"(binding:"required")"},
                       {"Name", R"(binding:"required")"},
                       {"CategoryID", R"(binding:"required,gt=0")"}});
}

// Only fields that are present (non-empty texts, non-null values) are
// written; the code is accepted but never changed.
struct UpdateMaterialRequest {
  std::string MaterialCode;
  std::string Name;
  std::optional<std::string> MaterialImage;
  std::string Spec;
  std::optional<std::string> ManufacturerModel;
  std::optional<int64_t> CategoryID;
  std::optional<int64_t> BaseUnitID;
  std::string Unit;
  std::string Status;
};
BOOST_DESCRIBE_STRUCT(UpdateMaterialRequest, (),
                      (MaterialCode, Name, MaterialImage, Spec,
                       ManufacturerModel, CategoryID, BaseUnitID, Unit, Status))
constexpr auto JsonRecord(const UpdateMaterialRequest*) {
  return json::Record("UpdateMaterialRequest",
                      {{"CategoryID", R"(binding:"required,gt=0")"}});
}

}  // namespace model
