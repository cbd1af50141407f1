// A steady mixed load on one server process, repeated: CLIENTS keep-alive
// connections each sending a weighted mix of list and stock reads, inbound
// and outbound orders, applications and their approval (with the goods
// issued at once), while WS_CLIENTS WebSocket clients stay connected and
// count the stock updates they are sent.
//
//   soak_bench HTTP_PORT ADMIN_TOKEN MEMBER_TOKENS ORGANIZATION MATERIALS
//              CLIENTS SECONDS RUNS WS_CLIENTS SERVER_PID DATABASE_PID
//              [WS_PORT]
//
// WS_PORT (default HTTP_PORT) is where the WebSocket clients take their
// tickets and connect: one instance of several, while the orders go to
// HTTP_PORT, a balancer in front of them all.
// MEMBER_TOKENS and MATERIALS are files with one token or material id a
// line. Members file orders and applications; the administrator lists the
// pending applications and approves them. Per run: requests, rate, p50 and
// p99 per kind and in total, every status seen, 5xx and other unexpected
// answers, events per WebSocket client, and the server's resident memory
// before the run, at its peak and after it.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using bench::Die;
using bench::Request;

// The values index kMix and each client's KindStats array, so an entry added here needs a kMix row
// at the same position. kKinds stays last: it is the number of kinds and sizes both arrays.
enum Kind {
  kMaterials,
  kStock,
  kWarnings,
  kInboundList,
  kStockLogs,
  kMyApplications,
  kInbound,
  kOutbound,
  kApply,
  kPending,
  kApprove,
  kKinds
};

// The weights in kMix add up to 100, which Client::Pick relies on. A status outside `expected` is
// counted as unexpected in the run's report and may be kept as an example.
struct KindInfo {
  const char* name;
  int weight;  // of 100
  std::vector<int> expected;
};

// Reads outweigh writes; receipts outweigh issues, so stock keeps up. An
// outbound order or an approval refused for short stock is a 400, and so is
// approving an application another administrator got to first.
const KindInfo kMix[kKinds] = {
    {"GET /api/materials", 14, {200}},
    {"GET /api/stock", 14, {200}},
    {"GET /api/stock/warning", 8, {200}},
    {"GET /api/inbound", 8, {200}},
    {"GET /api/stock/logs", 8, {200}},
    {"GET /api/applications/my", 6, {200}},
    {"POST /api/inbound", 14, {201}},
    {"POST /api/outbound", 12, {201, 400}},
    {"POST /api/applications", 8, {201}},
    {"GET /api/applications?pending", 4, {200}},
    {"POST /api/applications/:id/approve", 4, {200, 400}},
};

// Shared read-only by every run. settings.token is the administrator's token, while `members`
// holds the ordinary ones. Clients keep references into this object, so it must outlive them and
// `members` must not change during a run.
struct Setup {
  bench::Settings settings;
  std::vector<std::string> members;
  std::vector<std::string> materials;
  int runs = 3;
  int ws_clients = 64;
  int ws_port = 0;
};

// Reads the VmRSS line, where atol skips the padding and stops before the unit. Returns -1 when
// the process has no readable status file or the line is absent.
long ResidentKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// --- HTTP clients ------------------------------------------------------------

struct KindStats {
  // Every single latency is kept, not a summary, so that Run can merge the clients' lists and take
  // exact percentiles over all of them.
  std::vector<double> latencies_ms;
  std::map<int, long long> statuses;
};

// One object is shared by all clients of a run, hence the mutex. Only the first ten answers are
// kept, each body cut to 200 bytes, so that a failing server cannot flood the report; the full
// counts come from KindStats.
struct Unexpected {
  std::mutex mutex;
  std::vector<std::string> examples;

  void Note(Kind kind, int status, const std::string& body) {
    std::lock_guard lock(mutex);
    if (examples.size() < 10) {
      examples.push_back(std::string(kMix[kind].name) + " -> " +
                         std::to_string(status) + " " + body.substr(0, 200));
    }
  }
};

// How long the stock updates of the orders this bench writes take to reach
// the WebSocket clients: from sending the order's request to the update's
// arrival, an upper bound of the time from commit to client. An update may
// arrive before its order's answer names the order, so whichever of the two
// comes second completes the pair.
class EventDelays {
 public:
  // Called once the answer has named the order, but with the time its request was sent. If the
  // request goes out at 0 ms, an update arrives at 8 ms and the answer at 10 ms, the update waits
  // in `early` and is booked here as 8 ms.
  void Sent(const std::string& order, bench::Clock::time_point at) {
    std::lock_guard lock(mutex_);
    Order& o = orders_[order];
    o.sent = at;
    for (bench::Clock::time_point arrival : o.early) Add(arrival - at);
    o.early.clear();
  }
  // Each WebSocket client reports its own copy of an update, so one order can yield as many delays
  // as there are listeners. For that reason the entry stays in the map after its first match.
  // Updates of orders that no Client passes to Sent, such as those from approvals, remain in
  // `early` and enter no figure.
  void Arrived(const std::string& order, bench::Clock::time_point at) {
    std::lock_guard lock(mutex_);
    Order& o = orders_[order];
    if (o.sent) {
      Add(at - *o.sent);
    } else {
      o.early.push_back(at);
    }
  }
  void Print() const {
    std::lock_guard lock(mutex_);
    if (delays_ms_.empty()) return;
    std::vector<double> sorted = delays_ms_;
    std::sort(sorted.begin(), sorted.end());
    // The index is rounded down: with 11 values the median is sorted[5], and p99 is sorted[9]
    // because 9.9 becomes 9. The early return above keeps size() - 1 from wrapping around on an
    // empty list.
    auto at = [&](double q) {
      return sorted[size_t(q * double(sorted.size() - 1))];
    };
    std::printf(
        "stock updates of this bench's orders, request sent to update "
        "received: %zu, p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
        sorted.size(), at(0.5), at(0.99), sorted.back());
  }

 private:
  struct Order {
    std::optional<bench::Clock::time_point> sent;
    std::vector<bench::Clock::time_point> early;
  };
  // Expects the caller to hold mutex_, as Sent and Arrived do; locking it again here would be
  // undefined, since std::mutex is not recursive.
  void Add(bench::Clock::duration delay) {
    delays_ms_.push_back(
        std::chrono::duration<double, std::milli>(delay).count());
  }

  mutable std::mutex mutex_;
  std::map<std::string, Order> orders_;
  std::vector<double> delays_ms_;
};

// "inbound:42" for the order an answer or an update names; empty if none.
std::string OrderKey(std::string_view action, std::string_view text,
                     std::string_view id_key) {
  // The action is part of the key because an inbound and an outbound order may carry the same
  // number; without it their times would be paired with each other.
  std::string number = bench::NumberAfter(text, id_key);
  return number.empty() ? "" : std::string(action) + ":" + number;
}

// One simulated user on one connection, sending its next request only after the previous answer.
// Each Step picks a kind, builds the request, times the round trip and files the result. What it
// learns from a list of pending applications feeds its later approvals.
class Client {
 public:
  // `stats` must point to kKinds entries that no other client writes, as they are updated without
  // a lock. The random seed depends only on index and run: client 2 in run 3 starts from 2 * 7919
  // + 3 = 15841 in every invocation.
  Client(const Setup& setup, int index, int run, KindStats* stats,
         Unexpected& unexpected, EventDelays& delays)
      : setup_(setup),
        http_(setup.settings.http_port),
        random_(unsigned(index * 7919 + run)),
        member_(setup.members[size_t(index) % setup.members.size()]),
        stats_(stats),
        unexpected_(unexpected),
        delays_(delays) {}

  void Step() {
    Kind kind = Pick();
    // With nothing to approve, the client fetches the pending list instead, and the request is
    // counted as that kind. The report can therefore show fewer approvals and more pending lists
    // than the weights suggest.
    if (kind == kApprove && pending_.empty()) kind = kPending;
    std::string request = Build(kind);
    // The clock starts after the request text is built, so the latency covers the round trip
    // alone.
    auto start = bench::Clock::now();
    int status = http_.RoundTrip(request);
    stats_[kind].latencies_ms.push_back(
        std::chrono::duration<double, std::milli>(bench::Clock::now() - start)
            .count());
    ++stats_[kind].statuses[status];
    const std::vector<int>& expected = kMix[kind].expected;
    if (std::find(expected.begin(), expected.end(), status) == expected.end()) {
      unexpected_.Note(kind, status, http_.last_body());
    } else if (kind == kPending) {
      // Only a 200 gets here, so a failed listing leaves the ids already held untouched.
      TakePending(http_.last_body());
    } else if (status == 201 && (kind == kInbound || kind == kOutbound)) {
      std::string order = OrderKey(kind == kInbound ? "inbound" : "outbound",
                                   http_.last_body(), R"("data":{"id":)");
      if (!order.empty()) delays_.Sent(order, start);
    }
  }

 private:
  // Walks the weights until the roll falls below zero. A roll of 30 becomes 16 after materials, 2
  // after stock and -6 after warnings, so it picks kWarnings.
  Kind Pick() {
    int roll = std::uniform_int_distribution<int>(0, 99)(random_);
    for (int kind = 0; kind < kKinds; ++kind) {
      roll -= kMix[kind].weight;
      if (roll < 0) return Kind(kind);
    }
    // Reached only if the weights add up to less than 100.
    return kMaterials;
  }

  // Both bounds are included, and low must not exceed high.
  int Between(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random_);
  }

  // One to `most` lines of distinct materials.
  std::string Lines(int most, int low, int high) {
    std::vector<std::string> picked;
    // std::sample takes each position at most once, so the lines are distinct as long as the
    // materials file has no duplicates. It would silently return fewer lines than asked from a
    // shorter list; main insists on three materials, the largest `most` used.
    std::sample(setup_.materials.begin(), setup_.materials.end(),
                std::back_inserter(picked), Between(1, most), random_);
    // Sampling keeps the order of the file. Shuffling makes orders name shared materials in
    // differing sequences, so the server meets them in no fixed order.
    std::shuffle(picked.begin(), picked.end(), random_);
    std::string items;
    for (const std::string& material : picked) {
      if (!items.empty()) items += ",";
      items += R"({"material_id":)" + material + R"(,"quantity":)" +
               std::to_string(Between(low, high)) + "}";
    }
    return "[" + items + "]";
  }

  // Not a pure function: it advances random_, and kApprove also takes an id out of pending_.
  // Token, organization and ids are pasted in unescaped, so material ids must be plain JSON
  // numbers.
  std::string Build(Kind kind) {
    const std::string& organization = setup_.settings.organization;
    const std::string& admin = setup_.settings.token;
    switch (kind) {
      case kMaterials:
        // One of eleven pages, at offsets 0, 20 and so on up to 200.
        return Request("GET",
                       "/api/materials?limit=20&offset=" +
                           std::to_string(Between(0, 10) * 20),
                       member_, organization);
      case kStock:
        return Request("GET", "/api/stock", member_, organization);
      case kWarnings:
        return Request("GET", "/api/stock/warning", member_, organization);
      case kInboundList:
        return Request("GET", "/api/inbound", member_, organization);
      case kStockLogs:
        return Request("GET", "/api/stock/logs", member_, organization);
      case kMyApplications:
        return Request("GET", "/api/applications/my", member_, organization);
      case kInbound:
        // One to three lines of 5 to 20 make 25 units on average, against 4.5 for an outbound
        // order (one or two lines of 1 to 5). Per 100 requests that is about 350 units in and 54
        // out, so stock grows over a run.
        return Request("POST", "/api/inbound", member_, organization,
                       R"({"handler":"收货员","supplier":"供应商 )" +
                           std::to_string(Between(1, 20)) + R"(","items":)" +
                           Lines(3, 5, 20) + "}");
      case kOutbound:
        return Request("POST", "/api/outbound", member_, organization,
                       R"({"receiver":"车间 )" + std::to_string(Between(1, 8)) +
                           R"(","items":)" + Lines(2, 1, 5) + "}");
      case kApply:
        return Request(
            "POST", "/api/applications", member_, organization,
            R"({"purpose":"生产领用","items":)" + Lines(2, 1, 3) + "}");
      case kPending:
        return Request("GET", "/api/applications?status=pending&limit=20",
                       admin, organization);
      case kApprove: {
        // pending_ cannot be empty here, because Step turns such an approval into a listing;
        // otherwise the upper bound would be -1.
        size_t at = size_t(Between(0, int(pending_.size()) - 1));
        std::string id = pending_[at];
        // Dropped before the request is sent, so this client does not try the same application
        // again unless a later listing still shows it. Other clients may hold the same id, which
        // is one way to the 400 that kMix allows.
        pending_.erase(pending_.begin() + long(at));
        return Request("POST", "/api/applications/" + id + "/approve", admin,
                       organization, R"({"auto_outbound":true})");
      }
      case kKinds:
        break;
    }
    Die("no such kind");
  }

  // Applications of the page start {"id":N,"application_no":...; their
  // items carry ids too, but never followed by an application number.
  void TakePending(const std::string& body) {
    // The new page replaces the old ids instead of adding to them, so applications settled in the
    // meantime drop out.
    pending_.clear();
    static constexpr std::string_view kStart = R"({"id":)";
    for (size_t at = body.find(kStart); at != std::string::npos;
         at = body.find(kStart, at + 1)) {
      size_t digits = at + kStart.size();
      size_t end = body.find(',', digits);
      if (end == std::string::npos) break;
      // 18 is the length of the text compared. In {"id":7,"application_no": the digits start at 6
      // and the comma is at 7, giving "7"; an object whose id is followed by another field fails
      // the comparison and is skipped.
      if (body.compare(end, 18, R"(,"application_no":)") == 0) {
        pending_.push_back(body.substr(digits, end - digits));
      }
    }
  }

  const Setup& setup_;
  bench::HttpClient http_;
  std::mt19937 random_;
  const std::string& member_;
  KindStats* stats_;
  Unexpected& unexpected_;
  EventDelays& delays_;
  std::vector<std::string> pending_;
};

// --- WebSocket clients -------------------------------------------------------

struct Listener {
  // Handlers hold a reference to this object while a read is outstanding, so it must not move or
  // die before the io_context has stopped. The counters and flags need no lock: once reading has
  // begun they are touched only on the io thread, and Print reads them after the join.
  Listener(asio::io_context& io, EventDelays& delays)
      : ws(io), delays(delays) {}
  websocket::stream<beast::tcp_stream> ws;
  EventDelays& delays;
  beast::flat_buffer buffer;
  long long updates = 0;
  long long others = 0;
  // Set just before this side closes, so that the resulting read error is not reported as an
  // ending by the server.
  bool closing = false;
  bool ended = false;
  std::string end_reason;
};

void Listen(Listener& listener) {
  // Starts one read, whose handler starts the next, so a stream has a single read outstanding at a
  // time. The call returns at once and the handler runs from the io_context, so the chain does not
  // deepen the stack.
  listener.ws.async_read(
      listener.buffer, [&listener](beast::error_code error, size_t) {
        // No further read is started, which leaves this connection without work. When that holds
        // for all of them, io_.run() returns by itself, and Close waits for exactly that.
        if (error) {
          listener.ended = true;
          if (!listener.closing) listener.end_reason = error.message();
          return;
        }
        std::string_view text(
            static_cast<const char*>(listener.buffer.data().data()),
            listener.buffer.size());
        if (text.find(R"("type":"stock_update")") == std::string_view::npos) {
          ++listener.others;
        } else {
          ++listener.updates;
          for (std::string_view action : {"inbound", "outbound"}) {
            if (text.find(R"("action":")" + std::string(action) + "\"") ==
                std::string_view::npos) {
              continue;
            }
            std::string order = OrderKey(action, text, R"("order_id":)");
            if (!order.empty()) {
              listener.delays.Arrived(order, bench::Clock::now());
            }
          }
        }
        // async_read appends to the buffer; without this the next text would still contain the
        // previous message and be counted wrongly.
        listener.buffer.clear();
        Listen(listener);
      });
}

std::string Ticket(const Setup& setup, bench::HttpClient& http,
                   const std::string& token) {
  int status = http.RoundTrip(Request("POST", "/api/auth/websocket-ticket",
                                      token, setup.settings.organization));
  static constexpr std::string_view kKey = R"("ticket":")";
  size_t at = http.last_body().find(kKey);
  if (status != 200 || at == std::string::npos) {
    Die("no ticket: " + http.last_body().substr(0, 200));
  }
  // Takes the 64 characters after the key without looking for the closing quote, so it depends on
  // tickets having that length.
  return http.last_body().substr(at + kKey.size(), 64);
}

// The listeners of one run, connected before its first request and closed
// after its last.
class Listeners {
 public:
  // Connects and shakes hands synchronously, one client after another, each with a ticket of its
  // own. Any failure ends the bench, so a run never starts with fewer listeners than asked for.
  Listeners(const Setup& setup, EventDelays& delays) {
    bench::HttpClient http(setup.ws_port);
    auto endpoint = tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                  static_cast<unsigned short>(setup.ws_port));
    for (int i = 0; i < setup.ws_clients; ++i) {
      std::string ticket =
          Ticket(setup, http, setup.members[size_t(i) % setup.members.size()]);
      auto listener = std::make_unique<Listener>(io_, delays);
      beast::get_lowest_layer(listener->ws).connect(endpoint);
      listener->ws.handshake("127.0.0.1", "/ws?ticket=" + ticket);
      Listen(*listener);
      // Moving the unique_ptr leaves the Listener at its address, so the read already started
      // stays valid.
      listeners_.push_back(std::move(listener));
    }
    // Started last: with no read outstanding, run() would return immediately, and until now this
    // thread has had the streams to itself.
    reading_ = std::thread([this] { io_.run(); });
  }

  // After an explicit Close the thread is no longer joinable, so closing happens once. On an early
  // exit this still joins it, as destroying a joinable std::thread terminates the program.
  ~Listeners() {
    if (reading_.joinable()) Close();
  }

  // Closes every connection still open, waiting up to 10 s for the
  // closing handshakes.
  void Close() {
    // Posted to the io thread because the streams and their flags are in use there and are not
    // made for access from two threads.
    asio::post(io_, [this] {
      for (auto& listener : listeners_) {
        if (listener->ended) continue;
        listener->closing = true;
        // The result is ignored here: the outstanding read fails when the connection closes, and
        // its handler marks the listener as ended.
        listener->ws.async_close(websocket::close_code::normal,
                                 [](beast::error_code) {});
      }
    });
    auto deadline = bench::Clock::now() + std::chrono::seconds(10);
    while (!io_.stopped() && bench::Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Cuts off connections that did not finish closing in time, so the join below cannot hang on
    // them.
    io_.stop();
    reading_.join();
  }

  // Call only after Close, since the counters are read without a lock. For an even number of
  // clients the median is the upper of the two middle values.
  void Print(long long orders_written) const {
    std::vector<long long> updates;
    long long others = 0;
    std::map<std::string, int> ended;
    for (const auto& listener : listeners_) {
      updates.push_back(listener->updates);
      others += listener->others;
      if (!listener->end_reason.empty()) ++ended[listener->end_reason];
    }
    if (updates.empty()) return;
    std::sort(updates.begin(), updates.end());
    std::printf(
        "WebSocket: %zu clients; stock updates per client min %lld, median "
        "%lld, max %lld (orders written: %lld); other messages %lld\n",
        updates.size(), updates.front(), updates[updates.size() / 2],
        updates.back(), orders_written, others);
    for (const auto& [reason, count] : ended) {
      std::printf("  %d connection(s) ended by the server: %s\n", count,
                  reason.c_str());
    }
  }

 private:
  // Declared before listeners_ so that it is destroyed after them; their streams refer to it.
  asio::io_context io_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::thread reading_;
};

// --- one run -----------------------------------------------------------------

struct Memory {
  long start = 0;
  long peak = 0;
  long end = 0;
};

// Samples the server's resident memory every 100 ms until destroyed.
class MemorySampler {
 public:
  explicit MemorySampler(int pid)
      : sampling_([this, pid] {
          while (!stop_) {
            // A failed reading is -1 and loses to the initial 0. Only this thread writes peak_, so
            // a separate load and store lose no update.
            peak_ = std::max(peak_.load(), ResidentKiB(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        }) {}
  ~MemorySampler() {
    // The thread notices the flag after its current sleep, so destruction can take about 100 ms.
    stop_ = true;
    sampling_.join();
  }
  long peak() const { return peak_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_{0};
  // Must stay the last member: members are initialized in this order, and the thread uses stop_
  // and peak_ as soon as it starts.
  std::thread sampling_;
};

double MiB(long kib) { return double(kib) / 1024.0; }

// Connects the listeners, measures the mix, closes the listeners, and only then merges and prints.
// The counters and examples are read without locks on the strength of that order.
Memory Run(const Setup& setup, int run) {
  const int clients = setup.settings.connections;
  const int server = setup.settings.server_pid;
  std::printf(
      "\n== run %d of %d: %d clients, %d s, %d WebSocket clients; "
      "load average before %s\n",
      run, setup.runs, clients, setup.settings.seconds, setup.ws_clients,
      LoadAverage().c_str());
  std::fflush(stdout);
  Memory memory;
  memory.start = ResidentKiB(server);
  // One array per client lets them record without locking. The size is fixed up front because
  // clients hold pointers into it.
  std::vector<std::array<KindStats, kKinds>> stats(
      static_cast<size_t>(clients));
  Unexpected unexpected;
  bench::Sample sample;
  EventDelays delays;
  // Declared after `delays`, and so destroyed before it, because the listeners' handlers write to
  // it.
  Listeners listeners(setup, delays);
  {
    MemorySampler sampler(server);
    sample = bench::Measure(setup.settings, [&](int i) {
      auto client = std::make_shared<Client>(
          setup, i, run, stats[size_t(i)].data(), unexpected, delays);
      return [client] { client->Step(); };
    });
    // The writes' events may still be on their way.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    listeners.Close();
    // The starting value is included because it was read before the sampler existed and may be the
    // higher one.
    memory.peak = std::max(sampler.peak(), memory.start);
  }
  std::string load_after = LoadAverage();

  std::printf("%-36s %9s %8s %8s %8s  %s\n", "kind", "requests", "per s",
              "p50 ms", "p99 ms", "statuses");
  long long server_errors = 0;
  long long other_unexpected = 0;
  long long orders_written = 0;
  for (int kind = 0; kind < kKinds; ++kind) {
    bench::Sample merged;
    // Each kind is given the length of the whole run, so its rate is its share of the total rate.
    merged.seconds = sample.seconds;
    std::map<int, long long> statuses;
    for (auto& per_client : stats) {
      KindStats& part = per_client[size_t(kind)];
      merged.latencies_ms.insert(merged.latencies_ms.end(),
                                 part.latencies_ms.begin(),
                                 part.latencies_ms.end());
      for (auto [status, count] : part.statuses) statuses[status] += count;
    }
    merged.requests = (long long)merged.latencies_ms.size();
    bench::Totals totals;
    totals.Add(std::move(merged));
    std::string seen;
    for (auto [status, count] : statuses) {
      seen += std::to_string(status) + ":" + std::to_string(count) + " ";
      const std::vector<int>& expected = kMix[kind].expected;
      // Server errors are counted apart, so a 5xx does not appear among the other unexpected
      // statuses as well.
      if (status >= 500) {
        server_errors += count;
      } else if (std::find(expected.begin(), expected.end(), status) ==
                 expected.end()) {
        other_unexpected += count;
      }
    }
    // Refused orders (400) are left out, and so is anything an approval issues. The lookup adds a
    // zero entry when there was no 201, harmless here because `seen` is already complete.
    if (kind == kInbound || kind == kOutbound) orders_written += statuses[201];
    std::printf("%-36s %9lld %8.1f %8.2f %8.2f  %s\n", kMix[kind].name,
                totals.requests, totals.Rate(), totals.Percentile(0.5),
                totals.P99(), seen.c_str());
  }
  bench::Totals all;
  all.Add(sample);
  std::printf("%-36s %9lld %8.1f %8.2f %8.2f\n", "total", all.requests,
              all.Rate(), all.Percentile(0.5), all.P99());
  std::printf("5xx: %lld; other unexpected statuses: %lld\n", server_errors,
              other_unexpected);
  for (const std::string& example : unexpected.examples) {
    std::printf("  e.g. %s\n", example.c_str());
  }
  // Relative to one core, so a process can exceed 100%: 25 CPU seconds in a 10 s run print as
  // 250%.
  std::printf(
      "CPU: server %.0f%%, database %.0f%% of one core; load average "
      "after %s\n",
      100 * sample.server_cpu / sample.seconds,
      100 * sample.db_cpu / sample.seconds, load_after.c_str());
  listeners.Print(orders_written);
  delays.Print();

  // Let the last connections and the pool's idle ones settle.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  memory.end = ResidentKiB(server);
  std::printf(
      "server memory (VmRSS): start %.1f MiB, peak %.1f MiB, end "
      "%.1f MiB\n",
      MiB(memory.start), MiB(memory.peak), MiB(memory.end));
  std::fflush(stdout);
  return memory;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 12) {
    std::fprintf(stderr,
                 "usage: soak_bench HTTP_PORT ADMIN_TOKEN MEMBER_TOKENS "
                 "ORGANIZATION MATERIALS CLIENTS SECONDS RUNS WS_CLIENTS "
                 "SERVER_PID DATABASE_PID [WS_PORT]\n");
    return 2;
  }
  Setup setup;
  bench::Settings& s = setup.settings;
  s.http_port = std::atoi(argv[1]);
  s.token = argv[2];
  setup.members = bench::ReadLines(argv[3]);
  s.organization = argv[4];
  setup.materials = bench::ReadLines(argv[5]);
  // atoi yields 0 for text that is not a number, which these bounds turn into one client, one
  // second or one run. Zero WebSocket clients is allowed and leaves that part of the report out.
  s.connections = std::max(1, std::atoi(argv[6]));
  s.seconds = std::max(1, std::atoi(argv[7]));
  setup.runs = std::max(1, std::atoi(argv[8]));
  setup.ws_clients = std::max(0, std::atoi(argv[9]));
  s.server_pid = std::atoi(argv[10]);
  s.db_pid = std::atoi(argv[11]);
  setup.ws_port = argc > 12 ? std::atoi(argv[12]) : s.http_port;
  if (setup.members.empty()) Die(std::string("no tokens in ") + argv[3]);
  // Lines draws up to three distinct materials for a receipt.
  if (setup.materials.size() < 3) Die(std::string("too few in ") + argv[5]);

  std::vector<Memory> memory;
  for (int run = 1; run <= setup.runs; ++run) {
    memory.push_back(Run(setup, run));
  }
  std::printf("\n== server memory across runs (VmRSS, MiB)\n");
  std::printf("%-5s %8s %8s %8s\n", "run", "start", "peak", "end");
  for (size_t i = 0; i < memory.size(); ++i) {
    std::printf("%-5zu %8.1f %8.1f %8.1f\n", i + 1, MiB(memory[i].start),
                MiB(memory[i].peak), MiB(memory[i].end));
  }
  // Compares two settled states, each taken after a full load. Ends of 100 and 112 MiB print
  // +12.0, while growth during the first run itself is not included.
  if (memory.size() > 1) {
    std::printf("end of the last run less end of the first: %+.1f MiB\n",
                MiB(memory.back().end - memory.front().end));
  }
  return 0;
}
