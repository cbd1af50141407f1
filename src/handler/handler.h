#pragma once

// The API's handlers. One Handler holds one instance of each service; its
// methods are the route handlers, defined in one file per area (auth.cpp,
// organization_context.cpp, ...), and RegisterRoutes binds them to URLs.
//
//   handler::Handler api(db, settings.jwt_secret);
//   api.RegisterRoutes(router);  // api must outlive the server

#include <cstdint>
#include <string>

#include "database/pool.h"
#include "http/context.h"
#include "http/router.h"
#include "service/admin_master.h"
#include "service/auth.h"
#include "service/image_upload.h"
#include "service/material.h"
#include "service/material_log.h"
#include "service/organization.h"
#include "service/organization_access.h"
#include "service/partner.h"
#include "service/user.h"
#include "service/warehouse.h"

namespace handler {

class Handler {
 public:
  Handler(database::Pool& db, std::string jwt_secret);
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  // Every API route under /api with its middleware chain.
  void RegisterRoutes(http::Router& router);

  // --- auth.cpp ------------------------------------------------------------
  void Login(http::Context& c);
  void Logout(http::Context& c);
  void GetCurrentUser(http::Context& c);

  // --- upload.cpp ------------------------------------------------------------
  void UploadImage(http::Context& c);

  // --- materials.cpp -------------------------------------------------------
  void ListMaterials(http::Context& c);
  void GetMaterial(http::Context& c);
  void CreateMaterial(http::Context& c);
  void UpdateMaterial(http::Context& c);
  void ObsoleteMaterial(http::Context& c);
  void RestoreMaterial(http::Context& c);

  // --- material_logs.cpp ---------------------------------------------------
  void ListLogs(http::Context& c);
  void GetLogsByMaterial(http::Context& c);

  // --- organization_context.cpp --------------------------------------------
  void ListAccessibleOrganizations(http::Context& c);
  void SwitchOrganizationContext(http::Context& c);

  // --- users.cpp -----------------------------------------------------------
  void ListUsers(http::Context& c);
  void CreateUser(http::Context& c);
  void UpdateUser(http::Context& c);
  void DeleteUser(http::Context& c);

  // --- admin_identity.cpp: organizations, roles, permissions ---------------
  void ListOrganizations(http::Context& c);
  void CreateOrganization(http::Context& c);
  void UpdateOrganization(http::Context& c);
  void ListRoles(http::Context& c);
  void UpdateRole(http::Context& c);
  void ListPermissions(http::Context& c);

  // --- admin_master.cpp (master data) --------------------------------------
  void ListMaterialCategories(http::Context& c);
  void CreateMaterialCategory(http::Context& c);
  void UpdateMaterialCategory(http::Context& c);
  void ListUnits(http::Context& c);
  void CreateUnit(http::Context& c);
  void UpdateUnit(http::Context& c);
  void ListCodeRules(http::Context& c);
  void CreateCodeRule(http::Context& c);
  void UpdateCodeRule(http::Context& c);
  void GetNextMaterialCode(http::Context& c);
  void ListPartners(http::Context& c);
  void CreatePartner(http::Context& c);
  void UpdatePartner(http::Context& c);
  void ListWarehouses(http::Context& c);
  void CreateWarehouse(http::Context& c);
  void UpdateWarehouse(http::Context& c);
  void CreateWarehouseLocation(http::Context& c);
  void UpdateWarehouseLocation(http::Context& c);

 private:
  // Guard of every handler addressed to one material: answers 404 "material
  // not found" (or 500 on a database error) and returns false unless the
  // material belongs to the organization.
  bool requireCompanyMaterial(http::Context& c, int64_t organizationID,
                              int64_t materialID);

  service::AuthService auth_service_;
  service::OrganizationAccessService organization_access_service_;
  service::MasterDataService master_data_service_;
  service::PartnerService partner_service_;
  service::WarehouseService warehouse_service_;
  service::UserService user_service_;
  service::OrganizationService organization_service_;
  service::MaterialService material_service_;
  service::MaterialLogService material_log_service_;
  service::ImageUploadService image_upload_service_;
};

}  // namespace handler
