/*
 * Declares one parameterless function per API route, named like the Handler method that serves it
 * and returning its RouteDoc by value. RegisterRoutes calls them once, as it registers the routes,
 * and pairs each with its method. A new route needs a declaration here, a definition beside its
 * handler and a line in the route table; a declaration that is never registered describes nothing.
 */
#pragma once

// The description of each API route, defined next to its handler in the
// handler's file and registered with the route in routes.cpp.

#include "handler/route_doc.h"

namespace handler::docs {

// --- auth.cpp --------------------------------------------------------------
RouteDoc Login();
// Shares the /auth prefix with Login but belongs to the signed-in group, which is not throttled.
RouteDoc Logout();
RouteDoc GetCurrentUser();

// --- websocket.cpp ---------------------------------------------------------
RouteDoc CreateWebSocketTicket();

// --- upload.cpp ------------------------------------------------------------
RouteDoc UploadImage();

// --- materials.cpp ---------------------------------------------------------
RouteDoc ListMaterials();
RouteDoc GetMaterial();
RouteDoc CreateMaterial();
RouteDoc UpdateMaterial();
RouteDoc ObsoleteMaterial();
RouteDoc RestoreMaterial();
RouteDoc ImportMaterials();

// --- material_logs.cpp -----------------------------------------------------
RouteDoc ListLogs();
RouteDoc GetLogsByMaterial();

// --- inbound.cpp -----------------------------------------------------------
RouteDoc ListInbound();
RouteDoc GetInbound();
RouteDoc CreateInbound();
RouteDoc UpdateInbound();
RouteDoc DeleteInbound();
RouteDoc GetInboundByMaterial();
// Served under /inbound/opening with the same body limit as ImportMaterials.
RouteDoc ImportOpeningStock();

// --- outbound.cpp ----------------------------------------------------------
RouteDoc ListOutbound();
RouteDoc GetOutbound();
RouteDoc CreateOutbound();
RouteDoc UpdateOutbound();
RouteDoc DeleteOutbound();
RouteDoc GetOutboundByMaterial();

// --- stock.cpp -------------------------------------------------------------
RouteDoc ListStock();
// Addressed by material id, like the other single-item stock routes, not by the id of a balance.
RouteDoc GetStock();
RouteDoc GetInventoryBalanceDetails();
RouteDoc GetWarningStock();
RouteDoc UpdateWarningStock();
RouteDoc GetStockLogs();
RouteDoc GetAllStockLogs();

// --- dashboard.cpp ---------------------------------------------------------
RouteDoc GetDashboard();

// --- applications.cpp ------------------------------------------------------
RouteDoc CreateApplication();
RouteDoc ListMyApplications();
// The list at the group's root, which the handler restricts to administrators; ListMyApplications
// is served at /my.
RouteDoc ListApplications();
RouteDoc CancelApplication();
RouteDoc ApproveApplication();
RouteDoc RejectApplication();

// --- organization_context.cpp ----------------------------------------------
RouteDoc ListAccessibleOrganizations();
// Its target organization comes from the body, not from the organization middleware.
RouteDoc SwitchOrganizationContext();

// --- users.cpp -------------------------------------------------------------
RouteDoc ListUsers();
RouteDoc CreateUser();
RouteDoc UpdateUser();
RouteDoc DeleteUser();

// --- admin_identity.cpp ----------------------------------------------------
RouteDoc ListOrganizations();
RouteDoc CreateOrganization();
RouteDoc UpdateOrganization();
RouteDoc ListRoles();
RouteDoc UpdateRole();
RouteDoc ListPermissions();

// --- admin_master.cpp ------------------------------------------------------
RouteDoc ListMaterialCategories();
RouteDoc CreateMaterialCategory();
RouteDoc UpdateMaterialCategory();
RouteDoc ListUnits();
RouteDoc CreateUnit();
RouteDoc UpdateUnit();
RouteDoc ListCodeRules();
RouteDoc CreateCodeRule();
RouteDoc UpdateCodeRule();
// Open to members, unlike the changes to the rules themselves.
RouteDoc GetNextMaterialCode();
// Partners and warehouses are administrators' business even for listing, while categories, units
// and code rules can be listed by members.
RouteDoc ListPartners();
RouteDoc CreatePartner();
RouteDoc UpdatePartner();
RouteDoc ListWarehouses();
RouteDoc CreateWarehouse();
RouteDoc UpdateWarehouse();
RouteDoc CreateWarehouseLocation();
RouteDoc UpdateWarehouseLocation();

}  // namespace handler::docs
