#pragma once

#include "database/pool.h"
#include "http/router.h"
#include "http/server.h"

namespace server {

// GET /api/health: the process answers (on the I/O thread, never queued).
// GET /api/ready: the database answers and requests are not piling up for
// the workers; 200 {"status":"ready"}, else 503 with the reason.
void registerHealthRoutes(http::Router& router, database::Pool& db,
                          const http::Server& server);

}  // namespace server
