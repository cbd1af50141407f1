#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"
#include "model/spreadsheet_import.h"

namespace model {

// One material of an imported sheet. Categories and units are named by
// their codes, as a sheet knows them.
struct MaterialImportRow {
  std::string MaterialCode;  // empty: numbered by the category's code rule
  std::string Name;
  std::string CategoryCode;  // an active subcategory of the organization
  std::string UnitCode;      // the base unit; optional
  std::string Unit;          // free unit text; "pcs" when empty
  std::string Spec;
  std::string ManufacturerModel;  // empty: none
};
BOOST_DESCRIBE_STRUCT(MaterialImportRow, (),
                      (MaterialCode, Name, CategoryCode, UnitCode, Unit, Spec,
                       ManufacturerModel))
constexpr auto JsonRecord(const MaterialImportRow*) {
  return json::Record("MaterialImportRow");
}

// With dry_run the rows are checked and numbered as an import would, and
// nothing is written.
struct ImportMaterialsRequest {
  std::optional<std::vector<MaterialImportRow>> Rows;  // present once bound
  bool DryRun = false;
};
BOOST_DESCRIBE_STRUCT(ImportMaterialsRequest, (), (Rows, DryRun))
constexpr auto JsonRecord(const ImportMaterialsRequest*) {
  return json::Record("ImportMaterialsRequest",
                      {{"Rows", R"(binding:"required,min=1")"}});
}

// A row that became (or in a dry run would become) a material; the id is 0
// in a dry run.
struct ImportedMaterial {
  int64_t Row = 0;
  int64_t ID = 0;
  std::string MaterialCode;
};
BOOST_DESCRIBE_STRUCT(ImportedMaterial, (), (Row, ID, MaterialCode))

// The verdict on a sheet. Rows whose code the organization already has are
// skipped, not refused, so that a sheet imported twice creates nothing the
// second time; any error refuses the whole sheet.
struct MaterialImportResult {
  bool DryRun = false;
  int64_t Total = 0;
  int64_t Created = 0;
  std::vector<ImportedMaterial> Materials;
  std::vector<ImportRowIssue> Skipped;
  std::vector<ImportRowIssue> Errors;
};
BOOST_DESCRIBE_STRUCT(MaterialImportResult, (),
                      (DryRun, Total, Created, Materials, Skipped, Errors))

}  // namespace model
