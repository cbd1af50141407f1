#pragma once

#include <cstdint>
#include <string>

#include "database/executor.h"
#include "service/stock_update_publisher.h"

namespace service {

// Appends events to the stock-event outbox, from which every instance's
// tail sends them to its own clients, this one's included.
class OutboxStockUpdatePublisher final : public StockUpdatePublisher {
 public:
  // `db` must outlive this.
  explicit OutboxStockUpdatePublisher(database::Executor& db) : db_(db) {}

  // A failed append is logged; the change it announces stays committed.
  void Publish(int64_t organizationID, std::string payload) override;

 private:
  database::Executor& db_;
};

}  // namespace service
