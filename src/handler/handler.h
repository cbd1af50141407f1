#pragma once

// The API's handlers. One Handler holds one instance of each service; its
// methods are the route handlers, defined in one file per area (auth.cpp,
// organization_context.cpp, ...), and RegisterRoutes binds them to URLs.
//
//   http::WebSocketHub hub;
//   handler::Handler api(db, settings.jwt_secret, hub);
//   api.RegisterRoutes(router);  // api must outlive the server
//   router.GET("/ws", [&api](http::Context& c) { api.HandleWebSocket(c); });
//   ... serve; hub.Shutdown() before api goes
//
// Stock events go to the database's outbox; a service::StockEventTail
// brings them, every instance's, to the hub.

#include <cstdint>
#include <string>

#include "database/pool.h"
#include "handler/websocket_gate.h"
#include "http/context.h"
#include "http/router.h"
#include "http/websocket_hub.h"
#include "service/admin_master.h"
#include "service/application.h"
#include "service/auth.h"
#include "service/dashboard.h"
#include "service/idempotency.h"
#include "service/image_upload.h"
#include "service/inbound.h"
#include "service/inventory_scope.h"
#include "service/material.h"
#include "service/material_import.h"
#include "service/material_log.h"
#include "service/opening_stock.h"
#include "service/organization.h"
#include "service/organization_access.h"
#include "service/organization_access_verifier.h"
#include "service/outbound.h"
#include "service/partner.h"
#include "service/stock.h"
#include "service/user.h"
#include "service/warehouse.h"
#include "service/websocket_ticket.h"

namespace handler {

class Handler {
 public:
  // Connections accepted on /ws join `hub`, which must outlive the server.
  Handler(database::Pool& db, std::string jwt_secret, http::WebSocketHub& hub);
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  // Every API route under /api with its middleware chain.
  void RegisterRoutes(http::Router& router);

  // --- auth.cpp ------------------------------------------------------------
  void Login(http::Context& c);
  void Logout(http::Context& c);
  void GetCurrentUser(http::Context& c);

  // --- websocket.cpp ---------------------------------------------------------
  void CreateWebSocketTicket(http::Context& c);
  // GET /ws, outside the API groups: authenticated by its one-shot ticket.
  void HandleWebSocket(http::Context& c);

  // --- upload.cpp ------------------------------------------------------------
  void UploadImage(http::Context& c);

  // --- materials.cpp -------------------------------------------------------
  void ListMaterials(http::Context& c);
  void GetMaterial(http::Context& c);
  void CreateMaterial(http::Context& c);
  void UpdateMaterial(http::Context& c);
  void ObsoleteMaterial(http::Context& c);
  void RestoreMaterial(http::Context& c);
  void ImportMaterials(http::Context& c);

  // --- material_logs.cpp ---------------------------------------------------
  void ListLogs(http::Context& c);
  void GetLogsByMaterial(http::Context& c);

  // --- inbound.cpp ----------------------------------------------------------
  void ListInbound(http::Context& c);
  void GetInbound(http::Context& c);
  void CreateInbound(http::Context& c);
  void UpdateInbound(http::Context& c);
  void DeleteInbound(http::Context& c);
  void ImportOpeningStock(http::Context& c);
  void GetInboundByMaterial(http::Context& c);

  // --- outbound.cpp ---------------------------------------------------------
  void ListOutbound(http::Context& c);
  void GetOutbound(http::Context& c);
  void CreateOutbound(http::Context& c);
  void UpdateOutbound(http::Context& c);
  void DeleteOutbound(http::Context& c);
  void GetOutboundByMaterial(http::Context& c);

  // --- stock.cpp -----------------------------------------------------------
  void ListStock(http::Context& c);
  void GetStock(http::Context& c);
  void GetInventoryBalanceDetails(http::Context& c);
  void GetWarningStock(http::Context& c);
  void UpdateWarningStock(http::Context& c);
  void GetStockLogs(http::Context& c);
  void GetAllStockLogs(http::Context& c);

  // --- dashboard.cpp -------------------------------------------------------
  void GetDashboard(http::Context& c);

  // --- applications.cpp ----------------------------------------------------
  void CreateApplication(http::Context& c);
  void ListMyApplications(http::Context& c);
  void ListApplications(http::Context& c);
  void CancelApplication(http::Context& c);
  void ApproveApplication(http::Context& c);
  void RejectApplication(http::Context& c);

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
  http::WebSocketHub& hub_;

  // Guard of every handler addressed to one material: answers 404 "material
  // not found" (or 500 on a database error) and returns false unless the
  // material belongs to the organization.
  bool requireCompanyMaterial(http::Context& c, int64_t organizationID,
                              int64_t materialID);
  // The same for the stock endpoints, which answer "Material not found".
  bool requireStockMaterial(http::Context& c, int64_t organizationID,
                            int64_t materialID);

  service::AuthService auth_service_;
  service::OrganizationAccessService organization_access_service_;
  service::MasterDataService master_data_service_;
  service::PartnerService partner_service_;
  service::WarehouseService warehouse_service_;
  service::UserService user_service_;
  service::OrganizationService organization_service_;
  service::organizationAccessVerifier access_verifier_;
  TicketGate websocket_gate_;
  // Tickets in the database: issued by the API, spent on /ws of any
  // instance.
  service::WebSocketTicketService ticket_service_;
  service::MaterialService material_service_;
  service::MaterialLogService material_log_service_;
  service::ImageUploadService image_upload_service_;
  service::InboundService inbound_service_;
  service::MaterialImportService material_import_service_;
  service::OpeningStockService opening_stock_service_;
  service::OutboundService outbound_service_;
  service::StockService stock_service_;
  service::DashboardService dashboard_service_;
  service::InventoryScopeResolver inventory_scope_resolver_;
  service::ApplicationService application_service_;
  // Idempotency-Key answers of the creating routes.
  service::IdempotencyService idempotency_keys_;
};

}  // namespace handler
