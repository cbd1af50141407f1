/*
 * Builds the whole API under /api, giving each route its middleware chain, its handler and its
 * description in a single call. A request passes its group's middleware, then any middleware of
 * the route itself, and last the lambda from route(), which calls the Handler method. The helpers
 * member_group and admin_group fix the two common chains, so the choice of helper decides who gets
 * in and whether an organization is settled. Handlers that call organizationID() belong on a chain
 * with the organization middleware.
 */
#include <cstdint>
#include <string_view>
#include <vector>

#include "handler/described_group.h"
#include "handler/handler.h"
#include "handler/route_docs.h"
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
  // The returned lambda copies the method pointer and `this`, so it outlives this function, but
  // the Handler must outlive the router. One Handler serves all requests, so its members are
  // shared between them.
  auto route = [this](void (Handler::*method)(http::Context&)) {
    return [this, method](http::Context& c) { (this->*method)(c); };
  };
  // Makes a new middleware object on each call, so that groups can take the same check without
  // sharing a chain.
  auto authenticated = [this] {
    return middleware::AuthMiddleware(auth_service_,
                                      organization_access_service_);
  };

  DescribedGroup api(router.Group("/api"));

  // Uploading needs a signed-in user but no organization.
  DescribedGroup upload = api.Group("/upload");
  upload.Use(authenticated());
  // Room for the largest image plus the form around it; the handler
  // answers an image over the size with its own message.
  constexpr uint64_t kUploadBodyLimit = service::kMaxImageSize + 1024 * 1024;
  // Handle() is used where a route needs options: the empty braces are its own middleware list,
  // and the body limit follows. The limit leaves 1,048,576 bytes beyond the largest image.
  upload.Handle("POST", "", route(&Handler::UploadImage), docs::UploadImage(),
                {}, {.body_limit = kUploadBodyLimit});

  // /api/auth login: throttled, no token needed.
  DescribedGroup login = api.Group("/auth");
  // Authentication must stay off this group, since a caller logs in to obtain the token it would
  // ask for.
  login.Use(middleware::RateLimitMiddleware());
  login.POST("/login", route(&Handler::Login), docs::Login());

  // Organization members.
  auto member_group = [&](std::string_view prefix) {
    DescribedGroup group = api.Group(prefix);
    group.Use(authenticated());
    // Added after authentication, so the organization is settled for a known user. Handlers read
    // the outcome through organizationID(), which answers 400 when it finds none.
    group.Use(middleware::OrganizationMiddleware(organization_access_service_));
    return group;
  };

  // A sheet of the most rows an import takes, at a generous 1 KiB a row;
  // its JSON values are bounded on their own (model::kImportParseLimits).
  constexpr uint64_t kImportBodyLimit = model::kMaxImportRows * 1024;

  DescribedGroup logs = member_group("/logs");
  // An empty path stands for the group's prefix itself, here GET /api/logs.
  logs.GET("", route(&Handler::ListLogs), docs::ListLogs());
  logs.GET("/materials/:materialId", route(&Handler::GetLogsByMaterial),
           docs::GetLogsByMaterial());

  DescribedGroup materials = member_group("/materials");
  materials.GET("", route(&Handler::ListMaterials), docs::ListMaterials());
  materials.GET("/:id", route(&Handler::GetMaterial), docs::GetMaterial());
  materials.POST("", route(&Handler::CreateMaterial), docs::CreateMaterial());
  materials.PUT("/:id", route(&Handler::UpdateMaterial),
                docs::UpdateMaterial());
  // Retiring and restoring are actions of their own under the material, separate from the PUT that
  // edits it; this group has no DELETE.
  materials.POST("/:id/obsolete", route(&Handler::ObsoleteMaterial),
                 docs::ObsoleteMaterial());
  materials.POST("/:id/restore", route(&Handler::RestoreMaterial),
                 docs::RestoreMaterial());
  // The body limit grows with the row limit: 1,000 rows would allow 1,024,000 bytes. Raising
  // model::kMaxImportRows therefore raises what this route accepts in one body.
  materials.Handle("POST", "/import", route(&Handler::ImportMaterials),
                   docs::ImportMaterials(), {},
                   {.body_limit = kImportBodyLimit});

  // Has the same six order routes as /outbound below, plus the opening stock import. The handlers
  // of both share order_answers.h, so the path parameter names should stay the same in the two
  // groups.
  DescribedGroup inbound = member_group("/inbound");
  inbound.GET("", route(&Handler::ListInbound), docs::ListInbound());
  inbound.GET("/:id", route(&Handler::GetInbound), docs::GetInbound());
  inbound.POST("", route(&Handler::CreateInbound), docs::CreateInbound());
  inbound.PUT("/:id", route(&Handler::UpdateInbound), docs::UpdateInbound());
  inbound.DELETE("/:id", route(&Handler::DeleteInbound), docs::DeleteInbound());
  inbound.GET("/materials/:materialId", route(&Handler::GetInboundByMaterial),
              docs::GetInboundByMaterial());
  // Another sheet import, hence the same limit as the materials import. There is no POST on /:id
  // here, so "opening" cannot be taken for an id.
  inbound.Handle("POST", "/opening", route(&Handler::ImportOpeningStock),
                 docs::ImportOpeningStock(), {},
                 {.body_limit = kImportBodyLimit});

  DescribedGroup outbound = member_group("/outbound");
  outbound.GET("", route(&Handler::ListOutbound), docs::ListOutbound());
  outbound.GET("/:id", route(&Handler::GetOutbound), docs::GetOutbound());
  outbound.POST("", route(&Handler::CreateOutbound), docs::CreateOutbound());
  outbound.PUT("/:id", route(&Handler::UpdateOutbound), docs::UpdateOutbound());
  outbound.DELETE("/:id", route(&Handler::DeleteOutbound),
                  docs::DeleteOutbound());
  // The segment must keep the name materialId: OrdersByMaterial asks for the parameter by that
  // text, and a renamed one would not be found.
  outbound.GET("/materials/:materialId", route(&Handler::GetOutboundByMaterial),
               docs::GetOutboundByMaterial());

  DescribedGroup stock = member_group("/stock");
  stock.GET("", route(&Handler::ListStock), docs::ListStock());
  // "/warning" and "/logs" also fit the pattern /:materialId, which is registered last in this
  // group. They have to reach their own handlers, or the word would be read as a material id.
  stock.GET("/warning", route(&Handler::GetWarningStock),
            docs::GetWarningStock());
  stock.GET("/logs", route(&Handler::GetAllStockLogs), docs::GetAllStockLogs());
  stock.GET("/logs/:materialId", route(&Handler::GetStockLogs),
            docs::GetStockLogs());
  // The fixed word follows the id here, while GET /warning has no id: one changes a single
  // material's setting, the other reads across materials.
  stock.PUT("/:materialId/warning", route(&Handler::UpdateWarningStock),
            docs::UpdateWarningStock());
  stock.GET("/:materialId/details", route(&Handler::GetInventoryBalanceDetails),
            docs::GetInventoryBalanceDetails());
  stock.GET("/:materialId", route(&Handler::GetStock), docs::GetStock());

  DescribedGroup dashboard = member_group("/dashboard");
  // A single read, still on the member chain, so it is answered for the organization of the
  // request.
  dashboard.GET("", route(&Handler::GetDashboard), docs::GetDashboard());

  // Administration: super administrators only, no organization needed.
  auto admin_group = [&](std::string_view prefix) {
    DescribedGroup group = api.Group(prefix);
    group.Use(authenticated());
    // Needs the user that authentication establishes, so it comes second. No organization
    // middleware follows, so handlers in these groups cannot count on organizationID().
    group.Use(middleware::AdminOnly());
    return group;
  };

  DescribedGroup users = admin_group("/users");
  users.GET("", route(&Handler::ListUsers), docs::ListUsers());
  users.POST("", route(&Handler::CreateUser), docs::CreateUser());
  users.PUT("/:id", route(&Handler::UpdateUser), docs::UpdateUser());
  users.DELETE("/:id", route(&Handler::DeleteUser), docs::DeleteUser());

  // Manages the organizations themselves, so it must be reachable without acting in one. A user's
  // own choice of organizations is served under /auth/organizations instead.
  DescribedGroup organizations = admin_group("/organizations");
  organizations.GET("", route(&Handler::ListOrganizations),
                    docs::ListOrganizations());
  organizations.POST("", route(&Handler::CreateOrganization),
                     docs::CreateOrganization());
  organizations.PUT("/:id", route(&Handler::UpdateOrganization),
                    docs::UpdateOrganization());

  DescribedGroup roles = admin_group("/roles");
  roles.GET("", route(&Handler::ListRoles), docs::ListRoles());
  // Roles can be listed and changed but not created or deleted through this table; permissions
  // below are read only.
  roles.PUT("/:id", route(&Handler::UpdateRole), docs::UpdateRole());

  DescribedGroup permissions = admin_group("/permissions");
  permissions.GET("", route(&Handler::ListPermissions),
                  docs::ListPermissions());

  // Master data: members list, administrators write.
  auto admin_only = [] {
    // A list for one route, added to the group's chain rather than replacing it. A caller of such
    // a route must therefore pass authentication, the organization check and this one.
    return std::vector<http::Middleware>{middleware::AdminOnly()};
  };

  DescribedGroup categories = member_group("/material-categories");
  categories.GET("", route(&Handler::ListMaterialCategories),
                 docs::ListMaterialCategories());
  // Forgetting admin_only() on a write in this group would open it to every member, because the
  // group's chain does not check for administrators.
  categories.POST("", route(&Handler::CreateMaterialCategory),
                  docs::CreateMaterialCategory(), admin_only());
  categories.PUT("/:id", route(&Handler::UpdateMaterialCategory),
                 docs::UpdateMaterialCategory(), admin_only());

  DescribedGroup units = member_group("/units");
  units.GET("", route(&Handler::ListUnits), docs::ListUnits());
  units.POST("", route(&Handler::CreateUnit), docs::CreateUnit(), admin_only());
  units.PUT("/:id", route(&Handler::UpdateUnit), docs::UpdateUnit(),
            admin_only());

  DescribedGroup code_rules = member_group("/code-rules");
  code_rules.GET("", route(&Handler::ListCodeRules), docs::ListCodeRules());
  code_rules.POST("", route(&Handler::CreateCodeRule), docs::CreateCodeRule(),
                  admin_only());
  code_rules.PUT("/:id", route(&Handler::UpdateCodeRule),
                 docs::UpdateCodeRule(), admin_only());

  // A group of its own so the preview stays open to every member.
  DescribedGroup code_preview = member_group("/code-rules");
  // GET /next cannot be mistaken for a rule's id, since /:id is registered for PUT alone.
  code_preview.GET("/next", route(&Handler::GetNextMaterialCode),
                   docs::GetNextMaterialCode());

  DescribedGroup partners = member_group("/partners");
  // Set on the group before its routes, so the listing needs an administrator as well. Routes
  // added here need no admin_only() of their own.
  partners.Use(middleware::AdminOnly());
  partners.GET("", route(&Handler::ListPartners), docs::ListPartners());
  partners.POST("", route(&Handler::CreatePartner), docs::CreatePartner());
  partners.PUT("/:id", route(&Handler::UpdatePartner), docs::UpdatePartner());

  DescribedGroup warehouses = member_group("/warehouses");
  warehouses.Use(middleware::AdminOnly());
  warehouses.GET("", route(&Handler::ListWarehouses), docs::ListWarehouses());
  warehouses.POST("", route(&Handler::CreateWarehouse),
                  docs::CreateWarehouse());
  warehouses.PUT("/:id", route(&Handler::UpdateWarehouse),
                 docs::UpdateWarehouse());
  warehouses.POST("/:id/locations", route(&Handler::CreateWarehouseLocation),
                  docs::CreateWarehouseLocation());
  // The two parameters need different names, so the handler can tell the warehouse from the
  // location.
  warehouses.PUT("/:id/locations/:locationId",
                 route(&Handler::UpdateWarehouseLocation),
                 docs::UpdateWarehouseLocation());

  // Members file and cancel; the handlers admit administrators to the rest.
  DescribedGroup applications = member_group("/applications");
  applications.POST("", route(&Handler::CreateApplication),
                    docs::CreateApplication());
  // The fixed path keeps a member's own applications apart from the full list at the group's root.
  applications.GET("/my", route(&Handler::ListMyApplications),
                   docs::ListMyApplications());
  applications.POST("/:id/cancel", route(&Handler::CancelApplication),
                    docs::CancelApplication());
  // The chain lets members through to this list and to approve and reject, so the administrator
  // check inside those handlers is the only one. Removing it there would open them to the whole
  // organization.
  applications.GET("", route(&Handler::ListApplications),
                   docs::ListApplications());
  applications.POST("/:id/approve", route(&Handler::ApproveApplication),
                    docs::ApproveApplication());
  applications.POST("/:id/reject", route(&Handler::RejectApplication),
                    docs::RejectApplication());

  // /api/auth signed-in: not throttled, no organization needed.
  DescribedGroup session = api.Group("/auth");
  session.Use(authenticated());
  session.GET("/organizations", route(&Handler::ListAccessibleOrganizations),
              docs::ListAccessibleOrganizations());
  // Must work while no organization is settled, so the chain does not ask for one. The service
  // checks the requested organization instead, and a refusal becomes 403.
  session.POST("/organization-context",
               route(&Handler::SwitchOrganizationContext),
               docs::SwitchOrganizationContext());
  session.GET("/me", route(&Handler::GetCurrentUser), docs::GetCurrentUser());
  session.POST("/logout", route(&Handler::Logout), docs::Logout());
  // The one route of this group that needs an organization. The middleware is attached here alone,
  // because on the group it would also block /me, /logout and the switch for a user who has not
  // chosen one.
  session.POST(
      "/websocket-ticket", route(&Handler::CreateWebSocketTicket),
      docs::CreateWebSocketTicket(),
      {middleware::OrganizationMiddleware(organization_access_service_)});
}

}  // namespace handler
