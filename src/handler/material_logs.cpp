/*
 * Answers the two reads of the material change log and describes each for the API document. A
 * handler settles the ids and the organization first and returns without a further answer when a
 * helper yields nothing. The filtered list goes out page by page through AnswerPage, while one
 * material's log is answered whole.
 */
#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "handler/route_docs.h"
#include "response/response.h"

namespace handler {

RouteDoc docs::ListLogs() {
  return {.operation = "ListLogs",
          .summary = "The material change log, newest first",
          .query = PagingParameters(
              {{.name = "operation_type", .description = "CREATE or UPDATE"},
               {.name = "material_id", .description = "One material's entries"},
               {.name = "start_date",
                .description = "Entries from this time on (2026-10-08 or "
                               "2026-10-08 09:30:00, UTC)"},
               {.name = "end_date",
                .description = "Entries up to this time; a bare date "
                               "includes its whole day"}}),
          .answer = Page<model::MaterialLog>()};
}

void Handler::ListLogs(http::Context& c) {
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // A missing parameter becomes an empty text, and the dates go on as the raw query texts: nothing
  // is parsed or refused here.
  service::MaterialLogFilter filter{
      .OperationType = c.Query("operation_type").value_or(""),
      .MaterialID = c.Query("material_id").value_or(""),
      .StartDate = c.Query("start_date").value_or(""),
      .EndDate = c.Query("end_date").value_or("")};
  Paging paging = ParsePaging(c);
  AnswerPage(c,
             material_log_service_.List(*organization_id, filter, paging.limit,
                                        paging.offset),
             paging);
}

RouteDoc docs::GetLogsByMaterial() {
  return {.operation = "GetLogsByMaterial",
          .summary = "One material's change log, newest first",
          .answer = Data<std::vector<model::MaterialLog>>(),
          .errors = {404}};
}

void Handler::GetLogsByMaterial(http::Context& c) {
  auto material_id = parseIDParam(c, "materialId", "invalid material id");
  if (!material_id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
  // The 404 named in the route's doc comes from this check. The log query below cannot give one,
  // since every error it returns is answered with 500.
  if (!requireCompanyMaterial(c, *organization_id, *material_id)) return;
  auto logs =
      material_log_service_.GetByMaterialID(*organization_id, *material_id);
  if (!logs) {
    response::InternalError(c, logs.error().text());
    return;
  }
  response::Success(c, *logs);
}

}  // namespace handler
