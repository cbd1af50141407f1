#include <cstdint>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "middleware/auth.h"
#include "middleware/organization.h"
#include "middleware/rate_limiter.h"
#include "model/spreadsheet_import.h"

namespace handler {

// The route table. Groups are built from /api in this order, each with a
// chain of its own (a group never inherits a sibling's middleware, even on
// the same prefix): upload; login; logs; materials; inbound; outbound;
// stock; dashboard; users; organizations; roles; permissions;
// material-categories; units; code-rules (administered); code-rules (preview);
// partners; warehouses; applications; signed-in auth.
void Handler::RegisterRoutes(http::Router& router) {
  auto route = [this](void (Handler::*method)(http::Context&)) {
    return [this, method](http::Context& c) { (this->*method)(c); };
  };
  auto authenticated = [this] {
    return middleware::AuthMiddleware(auth_service_,
                                      organization_access_service_);
  };

  http::RouterGroup api = router.Group("/api");

  // Uploading needs a signed-in user but no organization.
  http::RouterGroup upload = api.Group("/upload");
  upload.Use(authenticated());
  // Room for the largest image plus the form around it; the handler
  // answers an image over the size with its own message.
  constexpr uint64_t kUploadBodyLimit = service::kMaxImageSize + 1024 * 1024;
  upload.Handle("POST", "", route(&Handler::UploadImage), {},
                {.body_limit = kUploadBodyLimit});

  // /api/auth login: throttled, no token needed.
  http::RouterGroup login = api.Group("/auth");
  login.Use(middleware::RateLimitMiddleware());
  login.POST("/login", route(&Handler::Login));

  // Organization members.
  auto member_group = [&](std::string_view prefix) {
    http::RouterGroup group = api.Group(prefix);
    group.Use(authenticated());
    group.Use(middleware::OrganizationMiddleware(organization_access_service_));
    return group;
  };

  // A sheet of the most rows an import takes, at a generous 1 KiB a row;
  // its JSON values are bounded on their own (model::kImportParseLimits).
  constexpr uint64_t kImportBodyLimit = model::kMaxImportRows * 1024;

  http::RouterGroup logs = member_group("/logs");
  logs.GET("", route(&Handler::ListLogs));
  logs.GET("/materials/:materialId", route(&Handler::GetLogsByMaterial));

  http::RouterGroup materials = member_group("/materials");
  materials.GET("", route(&Handler::ListMaterials));
  materials.GET("/:id", route(&Handler::GetMaterial));
  materials.POST("", route(&Handler::CreateMaterial));
  materials.PUT("/:id", route(&Handler::UpdateMaterial));
  materials.POST("/:id/obsolete", route(&Handler::ObsoleteMaterial));
  materials.POST("/:id/restore", route(&Handler::RestoreMaterial));
  materials.Handle("POST", "/import", route(&Handler::ImportMaterials), {},
                   {.body_limit = kImportBodyLimit});

  http::RouterGroup inbound = member_group("/inbound");
  inbound.GET("", route(&Handler::ListInbound));
  inbound.GET("/:id", route(&Handler::GetInbound));
  inbound.POST("", route(&Handler::CreateInbound));
  inbound.PUT("/:id", route(&Handler::UpdateInbound));
  inbound.DELETE("/:id", route(&Handler::DeleteInbound));
  inbound.GET("/materials/:materialId", route(&Handler::GetInboundByMaterial));
  inbound.Handle("POST", "/opening", route(&Handler::ImportOpeningStock), {},
                 {.body_limit = kImportBodyLimit});

  http::RouterGroup outbound = member_group("/outbound");
  outbound.GET("", route(&Handler::ListOutbound));
  outbound.GET("/:id", route(&Handler::GetOutbound));
  outbound.POST("", route(&Handler::CreateOutbound));
  outbound.PUT("/:id", route(&Handler::UpdateOutbound));
  outbound.DELETE("/:id", route(&Handler::DeleteOutbound));
  outbound.GET("/materials/:materialId",
               route(&Handler::GetOutboundByMaterial));

  http::RouterGroup stock = member_group("/stock");
  stock.GET("", route(&Handler::ListStock));
  stock.GET("/warning", route(&Handler::GetWarningStock));
  stock.GET("/logs", route(&Handler::GetAllStockLogs));
  stock.GET("/logs/:materialId", route(&Handler::GetStockLogs));
  stock.PUT("/:materialId/warning", route(&Handler::UpdateWarningStock));
  stock.GET("/:materialId/details",
            route(&Handler::GetInventoryBalanceDetails));
  stock.GET("/:materialId", route(&Handler::GetStock));

  http::RouterGroup dashboard = member_group("/dashboard");
  dashboard.GET("", route(&Handler::GetDashboard));

  // Administration: super administrators only, no organization needed.
  auto admin_group = [&](std::string_view prefix) {
    http::RouterGroup group = api.Group(prefix);
    group.Use(authenticated());
    group.Use(middleware::AdminOnly());
    return group;
  };

  http::RouterGroup users = admin_group("/users");
  users.GET("", route(&Handler::ListUsers));
  users.POST("", route(&Handler::CreateUser));
  users.PUT("/:id", route(&Handler::UpdateUser));
  users.DELETE("/:id", route(&Handler::DeleteUser));

  http::RouterGroup organizations = admin_group("/organizations");
  organizations.GET("", route(&Handler::ListOrganizations));
  organizations.POST("", route(&Handler::CreateOrganization));
  organizations.PUT("/:id", route(&Handler::UpdateOrganization));

  http::RouterGroup roles = admin_group("/roles");
  roles.GET("", route(&Handler::ListRoles));
  roles.PUT("/:id", route(&Handler::UpdateRole));

  http::RouterGroup permissions = admin_group("/permissions");
  permissions.GET("", route(&Handler::ListPermissions));

  // Master data: members list, administrators write.
  auto admin_only = [] {
    return std::vector<http::Middleware>{middleware::AdminOnly()};
  };

  http::RouterGroup categories = member_group("/material-categories");
  categories.GET("", route(&Handler::ListMaterialCategories));
  categories.POST("", route(&Handler::CreateMaterialCategory), admin_only());
  categories.PUT("/:id", route(&Handler::UpdateMaterialCategory), admin_only());

  http::RouterGroup units = member_group("/units");
  units.GET("", route(&Handler::ListUnits));
  units.POST("", route(&Handler::CreateUnit), admin_only());
  units.PUT("/:id", route(&Handler::UpdateUnit), admin_only());

  http::RouterGroup code_rules = member_group("/code-rules");
  code_rules.GET("", route(&Handler::ListCodeRules));
  code_rules.POST("", route(&Handler::CreateCodeRule), admin_only());
  code_rules.PUT("/:id", route(&Handler::UpdateCodeRule), admin_only());

  // A group of its own so the preview stays open to every member.
  http::RouterGroup code_preview = member_group("/code-rules");
  code_preview.GET("/next", route(&Handler::GetNextMaterialCode));

  http::RouterGroup partners = member_group("/partners");
  partners.Use(middleware::AdminOnly());
  partners.GET("", route(&Handler::ListPartners));
  partners.POST("", route(&Handler::CreatePartner));
  partners.PUT("/:id", route(&Handler::UpdatePartner));

  http::RouterGroup warehouses = member_group("/warehouses");
  warehouses.Use(middleware::AdminOnly());
  warehouses.GET("", route(&Handler::ListWarehouses));
  warehouses.POST("", route(&Handler::CreateWarehouse));
  warehouses.PUT("/:id", route(&Handler::UpdateWarehouse));
  warehouses.POST("/:id/locations", route(&Handler::CreateWarehouseLocation));
  warehouses.PUT("/:id/locations/:locationId",
                 route(&Handler::UpdateWarehouseLocation));

  // Members file and cancel; the handlers admit administrators to the rest.
  http::RouterGroup applications = member_group("/applications");
  applications.POST("", route(&Handler::CreateApplication));
  applications.GET("/my", route(&Handler::ListMyApplications));
  applications.POST("/:id/cancel", route(&Handler::CancelApplication));
  applications.GET("", route(&Handler::ListApplications));
  applications.POST("/:id/approve", route(&Handler::ApproveApplication));
  applications.POST("/:id/reject", route(&Handler::RejectApplication));

  // /api/auth signed-in: not throttled, no organization needed.
  http::RouterGroup session = api.Group("/auth");
  session.Use(authenticated());
  session.GET("/organizations", route(&Handler::ListAccessibleOrganizations));
  session.POST("/organization-context",
               route(&Handler::SwitchOrganizationContext));
  session.GET("/me", route(&Handler::GetCurrentUser));
  session.POST("/logout", route(&Handler::Logout));
  session.POST(
      "/websocket-ticket", route(&Handler::CreateWebSocketTicket),
      {middleware::OrganizationMiddleware(organization_access_service_)});
}

}  // namespace handler
