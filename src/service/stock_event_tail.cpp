#include "service/stock_event_tail.h"

#include <cstdint>
#include <utility>
#include <vector>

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

util::Result<std::vector<repository::StockEvent>>
StockEventTail::WithLatePayloads(int64_t highest,
                                 std::vector<repository::StockEvent> events) {
  // A row at or below the highest id taken that is not taken yet committed
  // late (ids interleave on a cluster); it is read again whole, by id.
  std::vector<int64_t> late;
  for (const repository::StockEvent& event : events) {
    if (event.ID <= highest && !window_.Taken(event.ID)) {
      late.push_back(event.ID);
    }
  }
  std::vector<repository::StockEvent> whole;
  if (!late.empty()) {
    auto fetched = repository::StockEventsByID(db_, late);
    if (!fetched) return util::Unexpected(fetched.error());
    whole = std::move(*fetched);
  }
  // The late rows, in id order, all lie below the new ones.
  for (repository::StockEvent& event : events) {
    if (event.ID > highest) whole.push_back(std::move(event));
  }
  return whole;
}

util::Status StockEventTail::Poll() {
  // Payloads come only for ids above the highest taken: in the common case
  // that is every row not yet sent, in one read.
  const int64_t highest = window_.highest();
  auto events = repository::StockEventsAfter(db_, window_.floor(), highest);
  if (!events) return util::Unexpected(events.error());
  auto whole = WithLatePayloads(highest, std::move(*events));
  if (!whole) return util::Unexpected(whole.error());
  for (repository::StockEvent& event : *whole) {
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
