#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "database/executor.h"
#include "repository/stock_event.h"
#include "service/stock_update_publisher.h"
#include "service/trailing_window.h"
#include "util/error.h"

namespace service {

// Sends the events every instance appends to the stock-event outbox to this
// instance's clients, each once and in id order within a poll, and prunes
// events older than a minute.
class StockEventTail {
 public:
  static constexpr std::chrono::milliseconds kPollPeriod{50};
  // An event row is the last statement before its transaction's COMMIT; a
  // commit that lands more than this after a larger id's is not waited for.
  static constexpr std::chrono::seconds kSettle{2};
  static constexpr std::chrono::seconds kKeep{60};
  static constexpr std::chrono::seconds kPrunePeriod{10};

  // `db` and `clients` must outlive this.
  StockEventTail(database::Executor& db, StockUpdatePublisher& clients)
      : db_(db), clients_(clients) {}

  // Starts after the newest event: clients connect after their start, and
  // what came before is history.
  util::Status Start();
  util::Status Poll();

 private:
  // `events` as read with payloads above `highest` only: those to send,
  // whole, in id order.
  util::Result<std::vector<repository::StockEvent>> WithLatePayloads(
      int64_t highest, std::vector<repository::StockEvent> events);

  database::Executor& db_;
  StockUpdatePublisher& clients_;
  TrailingWindow window_{kSettle};
  TrailingWindow::Clock::time_point last_prune_;
};

}  // namespace service
