#include "handler/handler.h"
#include "handler/request_helpers.h"
#include "response/response.h"

namespace handler {

void Handler::ListLogs(http::Context& c) {
  auto organization_id = organizationID(c);
  if (!organization_id) return;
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

void Handler::GetLogsByMaterial(http::Context& c) {
  auto material_id = parseIDParam(c, "materialId", "invalid material id");
  if (!material_id) return;
  auto organization_id = organizationID(c);
  if (!organization_id) return;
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
