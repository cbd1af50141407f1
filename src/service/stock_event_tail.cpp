#include "service/stock_event_tail.h"

#include <utility>

#include "repository/stock_event.h"
#include "util/time.h"

namespace service {

util::Status StockEventTail::Start() {
  auto last = repository::LastStockEventID(db_);
  if (!last) return util::Unexpected(last.error());
  window_ = TrailingWindow(kSettle, *last);
  last_prune_ = TrailingWindow::Clock::now();
  return {};
}

util::Status StockEventTail::Poll() {
  auto events = repository::StockEventsAfter(db_, window_.floor());
  if (!events) return util::Unexpected(events.error());
  for (repository::StockEvent& event : *events) {
    if (window_.Take(event.ID)) {
      clients_.Publish(event.OrganizationID, std::move(event.Payload));
    }
  }
  auto now = TrailingWindow::Clock::now();
  window_.Settle(now);
  if (now - last_prune_ >= kPrunePeriod) {
    last_prune_ = now;
    // Every instance prunes; one that loses a race leaves it to the next.
    (void)repository::PruneStockEvents(
        db_,
        util::Time::FromUnixMicros(util::Time::Now().UnixMicros() -
                                   std::chrono::microseconds(kKeep).count()));
  }
  return {};
}

}  // namespace service
