/*
 * Appends each payload to the stock events, stamped with the current time; Publish returns
 * nothing, so a failed append shows only in the log.
 */
#include "service/outbox_publisher.h"

#include "repository/stock_event.h"
#include "util/log.h"
#include "util/time.h"

namespace service {

void OutboxStockUpdatePublisher::Publish(int64_t organizationID,
                                         std::string payload) {
  if (auto appended = repository::AppendStockEvent(db_, organizationID, payload,
                                                   util::Time::Now());
      !appended) {
    util::LogLine("库存更新事件写入失败: " + appended.error().text());
  }
}

}  // namespace service
