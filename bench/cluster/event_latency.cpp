// How long a stock event takes from one instance to the WebSocket clients
// of others, without load: one writer sends receipts one at a time, paced,
// and WebSocket clients on the listening instances time each order's
// event.
//
//   event_latency_bench TOKEN ORGANIZATION MATERIAL_ID ORDERS PACE_MS
//                       WRITE_PORT[,WRITE_PORT...] LISTEN_PORT[,LISTEN_PORT...]
//
// The orders go through each write port in turn, ORDERS through each. For
// every (write port, listening port) path it prints two delays, p50, p99
// and max: from the writer receiving the 201 (the commit comes before it)
// to the client receiving the event, and from sending the request to the
// event; a negative first delay means the event came before the answer.
// Events that never arrive within 5 s are counted as missing.

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using bench::Clock;
using bench::Die;
using bench::NumberAfter;
using bench::Request;

std::vector<int> Ports(const char* list) {
  std::vector<int> ports;
  for (const char* at = list; *at != '\0';) {
    char* end = nullptr;
    ports.push_back(int(std::strtol(at, &end, 10)));
    at = *end == ',' ? end + 1 : end;
    if (ports.back() <= 0) Die(std::string("bad port list: ") + list);
  }
  return ports;
}

// Arrival times of the inbound orders' events at one listening instance.
class Arrivals {
 public:
  void Note(const std::string& order, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    times_.try_emplace(order, at);
  }
  std::optional<Clock::time_point> Of(const std::string& order) const {
    std::lock_guard lock(mutex_);
    auto found = times_.find(order);
    if (found == times_.end()) return std::nullopt;
    return found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Clock::time_point> times_;
};

struct Listener {
  Listener(asio::io_context& io, Arrivals& arrivals)
      : ws(io), arrivals(arrivals) {}
  websocket::stream<beast::tcp_stream> ws;
  Arrivals& arrivals;
  beast::flat_buffer buffer;
};

void Listen(Listener& listener) {
  listener.ws.async_read(
      listener.buffer, [&listener](beast::error_code error, size_t) {
        if (error) return;
        auto now = Clock::now();
        std::string_view text(
            static_cast<const char*>(listener.buffer.data().data()),
            listener.buffer.size());
        if (text.find(R"("action":"inbound")") != std::string_view::npos) {
          std::string order = NumberAfter(text, R"("order_id":)");
          if (!order.empty()) listener.arrivals.Note(order, now);
        }
        listener.buffer.clear();
        Listen(listener);
      });
}

struct Order {
  std::string id;
  int write_port = 0;
  Clock::time_point sent, answered;
};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::string Figures(std::vector<double> values) {
  if (values.empty()) return "none";
  std::sort(values.begin(), values.end());
  auto at = [&](double q) {
    return values[size_t(q * double(values.size() - 1))];
  };
  char text[96];
  std::snprintf(text, sizeof text, "p50 %.1f ms, p99 %.1f ms, max %.1f ms",
                at(0.5), at(0.99), values.back());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    Die("usage: event_latency_bench TOKEN ORGANIZATION MATERIAL_ID ORDERS "
        "PACE_MS WRITE_PORTS LISTEN_PORTS");
  }
  const std::string token = argv[1], organization = argv[2], material = argv[3];
  const int orders_per_port = std::atoi(argv[4]);
  const auto pace = std::chrono::milliseconds(std::atoi(argv[5]));
  const std::vector<int> write_ports = Ports(argv[6]);
  const std::vector<int> listen_ports = Ports(argv[7]);

  asio::io_context io;
  std::vector<std::unique_ptr<Arrivals>> arrivals;
  std::vector<std::unique_ptr<Listener>> listeners;
  for (int port : listen_ports) {
    bench::HttpClient http(port);
    int status = http.RoundTrip(
        Request("POST", "/api/auth/websocket-ticket", token, organization));
    std::string ticket = http.last_body();
    size_t at = ticket.find(R"("ticket":")");
    if (status != 200 || at == std::string::npos) {
      Die("no ticket: " + ticket.substr(0, 200));
    }
    arrivals.push_back(std::make_unique<Arrivals>());
    auto listener = std::make_unique<Listener>(io, *arrivals.back());
    beast::get_lowest_layer(listener->ws)
        .connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                               static_cast<unsigned short>(port)));
    listener->ws.handshake("127.0.0.1",
                           "/ws?ticket=" + ticket.substr(at + 10, 64));
    Listen(*listener);
    listeners.push_back(std::move(listener));
  }
  std::thread reading([&io] { io.run(); });

  const std::string body =
      R"({"handler":"收货员","supplier":"延迟测量","items":[{"material_id":)" +
      material + R"(,"quantity":1}]})";
  std::vector<Order> orders;
  for (int port : write_ports) {
    bench::HttpClient http(port);
    for (int i = 0; i < orders_per_port; ++i) {
      Order order;
      order.write_port = port;
      order.sent = Clock::now();
      int status = http.RoundTrip(
          Request("POST", "/api/inbound", token, organization, body));
      order.answered = Clock::now();
      order.id = NumberAfter(http.last_body(), R"("data":{"id":)");
      if (status != 201 || order.id.empty()) {
        Die("order answered " + std::to_string(status) + ": " +
            http.last_body().substr(0, 200));
      }
      orders.push_back(order);
      std::this_thread::sleep_until(order.sent + pace);
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));
  io.stop();
  reading.join();

  for (int write_port : write_ports) {
    for (size_t l = 0; l < listen_ports.size(); ++l) {
      std::vector<double> after_answer, after_request;
      int missing = 0;
      for (const Order& order : orders) {
        if (order.write_port != write_port) continue;
        auto arrived = arrivals[l]->Of(order.id);
        if (!arrived) {
          ++missing;
          continue;
        }
        after_answer.push_back(Ms(*arrived - order.answered));
        after_request.push_back(Ms(*arrived - order.sent));
      }
      std::printf(
          "orders via port %d, client on port %d: %zu events, %d missing\n"
          "  201 to event: %s\n  request to event: %s\n",
          write_port, listen_ports[l], after_answer.size(), missing,
          Figures(after_answer).c_str(), Figures(after_request).c_str());
    }
  }
  return 0;
}
