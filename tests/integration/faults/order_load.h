#pragma once

// Clients writing inbound and outbound orders through the API while a test
// breaks something underneath, and the checks that no order was left half
// written.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_database.h"

namespace faulttest {

using Clock = std::chrono::steady_clock;

inline constexpr char kBusy[] = "服务繁忙，请稍后重试";

// An organization with a warehouse, a location and materials that each
// hold `opening` units, written straight into the database.
struct Stockroom {
  int64_t organization = 0;
  std::vector<int64_t> materials;
  int64_t opening = 0;
};
Stockroom NewStockroom(testsupport::TestDatabase& db, const std::string& code,
                       int materials, int64_t opening);

// One answer: when its request was sent and answered, and what it said:
// "201", "503 <message>", "no answer: <why>" (refused or cut connection).
struct Answer {
  Clock::time_point sent;
  Clock::time_point answered;
  std::string outcome;
};

// `clients` threads, each sending orders one after another (inbound and
// outbound in turn, a line per material) to the server on `port` until
// Stop().
class OrderLoad {
 public:
  OrderLoad(const Stockroom& stockroom, std::string token, int port,
            int clients);
  ~OrderLoad();
  OrderLoad(const OrderLoad&) = delete;
  OrderLoad& operator=(const OrderLoad&) = delete;

  // Clients send to this port from their next request on.
  void Aim(int port);
  void Stop();

  std::vector<Answer> answers() const;
  // Orders answered 201, as "inbound:<id>" or "outbound:<id>".
  std::vector<std::string> created() const;
  // Waits until `count` orders have been created in all; false on timeout.
  bool WaitForCreated(size_t count, std::chrono::seconds timeout) const;
  // The first 201 for a request sent at or after `since`, waiting for it up
  // to `timeout`.
  std::optional<Answer> FirstCreatedSince(Clock::time_point since,
                                          std::chrono::seconds timeout) const;

 private:
  void Run(int client);

  const Stockroom stockroom_;
  const std::string token_;
  std::atomic<int> port_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Answer> answers_;
  std::vector<std::string> created_;
  std::vector<std::thread> threads_;
};

// Outcomes and how often each came.
std::map<std::string, int> Tally(const std::vector<Answer>& answers);

// What the database says is wrong, one line per fault; empty when every
// order of the organization has all its lines, each line its ledger entry
// and nothing else, and every balance is the opening balance plus the
// signed sum of its material's ledger.
std::vector<std::string> LedgerFaults(testsupport::TestDatabase& db,
                                      const Stockroom& stockroom);

// The organization's orders in the database, named as created() names them.
std::vector<std::string> StoredOrders(testsupport::TestDatabase& db,
                                      const Stockroom& stockroom);

// The orders in `created` that are not in the database.
std::vector<std::string> MissingOrders(testsupport::TestDatabase& db,
                                       const Stockroom& stockroom,
                                       const std::vector<std::string>& created);

}  // namespace faulttest
