/*
 * Wires up the Handler: its database-backed services share one pool, and some are built from
 * others.
 */
#include "handler/handler.h"

#include <memory>
#include <utility>

#include "service/database_ticket_store.h"

namespace handler {

// Members are built in the order the class declares them, whatever the order here. auth_service_
// must stay declared before ticket_service_, whose initializer moves the secret away;
// access_verifier_, material_service_ and inbound_service_ must precede the members that take
// them.
Handler::Handler(database::Pool& db, std::string jwt_secret,
                 http::WebSocketHub& hub)
    : hub_(hub),
      auth_service_(db, jwt_secret),
      organization_access_service_(db),
      master_data_service_(db),
      partner_service_(db),
      warehouse_service_(db),
      user_service_(db),
      organization_service_(db),
      access_verifier_(db),
      websocket_gate_(access_verifier_),
      ticket_service_(service::TokenSigner(std::move(jwt_secret)),
                      service::WebSocketTicketService::kDefaultTTL,
                      service::WebSocketTicketService::Clock::now,
                      std::make_unique<service::DatabaseTicketStore>(db)),
      material_service_(db),
      material_log_service_(db),
      inbound_service_(db, material_service_),
      material_import_service_(db),
      opening_stock_service_(db, inbound_service_),
      outbound_service_(db, material_service_),
      stock_service_(db),
      dashboard_service_(db),
      inventory_scope_resolver_(db),
      application_service_(db, material_service_),
      idempotency_keys_(db) {}

}  // namespace handler
