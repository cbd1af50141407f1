// Fan-out of stock updates to many WebSocket clients of one organization.
//
//   websocket_bench            (DB_DSN: a database loaded from init.sql)
//
// The process forks: the child is the server (the real router, engine and
// hub, publishing events the way the services do, on command), the parent
// holds the clients. Reported: the server's resident memory before and
// after the clients connect, the time until the last client has one event,
// and the latency and losses with a steady stream of events.
//
// Settings: CLIENTS (1000), USERS (the clients' distinct users, as many as
// clients), RATE (events per second, 10), SECONDS (30).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/describe.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "database/database.h"
#include "handler/handler.h"
#include "handler/hub_publisher.h"
#include "http/router.h"
#include "http/server.h"
#include "http/websocket_hub.h"
#include "service/stock_update_event.h"
#include "util/crypto.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Measures delivery by stamping each event with the steady clock in the server process and
// subtracting that stamp when a client reads it. Two pipes link the processes: commands go down
// one, and a ready line and the answers come back on the other. The parent logs in, trades tokens
// for tickets, opens the sockets and starts one reading thread before it asks for events. Event
// ids count up from 1 over the whole run and index the table of slowest arrivals. Closing the
// command pipe ends the server.
constexpr char kPassword[] = "bench-pass-1";

// An unset or empty variable gives the fallback. Other text goes through atoi, so "10k" reads as
// 10 and "abc" as 0.
int Setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             Clock::now().time_since_epoch())
      .count();
}

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "websocket_bench: %s\n", message.c_str());
  std::exit(1);
}

// An order about the size the API answers with.
struct BenchOrder {
  int64_t ID = 0;
  int64_t PublishedAt = 0;  // steady clock, nanoseconds; shared by processes
  std::string OrderNo;
  std::string Remark;
};
// ReadLoop looks these fields up in the event's JSON as "id" and "published_at", so renaming a
// member here means changing the lookup there.
BOOST_DESCRIBE_STRUCT(BenchOrder, (), (ID, PublishedAt, OrderNo, Remark))

// --- server side ------------------------------------------------------------

// Commands, one per line: "count" answers the number of joined clients;
// "publish N MS" publishes N events MS milliseconds apart and answers
// "done". End of input ends the server.
[[noreturn]] void RunServer(const std::string& dsn, int users, FILE* in,
                            FILE* out) {
  // The request log would interleave with the report.
  if (FILE* null = std::fopen("/dev/null", "w"))
    dup2(fileno(null), STDOUT_FILENO);
  if (!database::Init(dsn)) Die("cannot open " + dsn);
  database::Pool& db = database::DB();
  // The process id goes into the organization code and the usernames, which keeps the rows of
  // different runs apart in the same database.
  std::string tag = std::to_string(getpid());
  auto hash = util::BcryptHash(kPassword, 4);
  auto organization =
      db.Exec("INSERT INTO organizations (code, name) VALUES (?, ?)",
              "BENCH-" + tag, "Bench " + tag);
  if (!organization || !hash) Die("cannot add the bench organization");
  int64_t organization_id = organization->last_insert_id;
  for (int i = 0; i < users; ++i) {
    // Every user shares the one hash computed above, so the cost of bcrypt is paid once rather
    // than once per user.
    auto user = db.Exec(
        "INSERT INTO users (username, password, description) "
        "VALUES (?, ?, '')",
        "bench_" + tag + "_" + std::to_string(i), *hash);
    if (!user) Die("cannot add the bench users");
    (void)db.Exec(
        "INSERT INTO user_roles (user_id, role_id) SELECT ?, id FROM roles "
        "WHERE code = 'warehouse_admin'",
        user->last_insert_id);
    (void)db.Exec(
        "INSERT INTO user_organizations (user_id, organization_id, "
        "is_default) VALUES (?, ?, TRUE)",
        user->last_insert_id, organization_id);
  }

  http::WebSocketHub hub;
  handler::Handler api(db, "bench-signing-key", hub);
  http::Router router;
  api.RegisterRoutes(router);
  router.GET("/ws", [&api](http::Context& c) { api.HandleWebSocket(c); });
  // Port 0 lets the system pick a free port. The number is known only after Listen succeeds, which
  // is why the ready line is written later.
  http::Server server(router, {.address = "127.0.0.1", .port = 0});
  if (!server.Listen()) Die("cannot listen");
  // Serving needs its own thread because this one blocks reading commands from the pipe.
  std::thread serving([&server] { server.Run(); });
  // RunClients parses this line with a matching sscanf. With process id 5120 the last word is
  // "bench_5120_", and the parent appends 0, 1, 2 and so on to get the usernames inserted above.
  std::fprintf(out, "ready %u %lld bench_%s_\n", unsigned(server.port()),
               static_cast<long long>(organization_id), tag.c_str());
  std::fflush(out);

  handler::HubStockUpdatePublisher publisher(hub);
  // Lives outside the command loop so that ids continue from one publish command to the next. The
  // first single event gets id 1 and the steady stream starts at 2.
  int64_t next_id = 0;
  char line[128];
  while (std::fgets(line, sizeof line, in)) {
    int count = 0;
    int interval_ms = 0;
    if (std::string(line) == "count\n") {
      std::fprintf(out, "%zu\n", hub.ConnectionCount());
    } else if (std::sscanf(line, "publish %d %d", &count, &interval_ms) == 2) {
      // Deadlines are absolute, so time spent publishing does not add to the interval: at 100 ms
      // apart, an event that takes 30 ms to publish is followed by a 70 ms sleep. After a delay
      // the loop catches up without sleeping.
      auto next = Clock::now();
      for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(interval_ms);
        ++next_id;
        // The stamp is taken before the payload is built, so the reported latency includes
        // encoding and fan-out as well as the network.
        BenchOrder order{next_id, NowNanos(), "IN-" + std::to_string(next_id),
                         std::string(300, 'r')};
        publisher.Publish(organization_id,
                          service::StockUpdatePayload(
                              organization_id, "inbound", next_id, order));
      }
      // Tells the parent that the last Publish call has returned, not that clients have received
      // anything; wait_all covers that.
      std::fprintf(out, "done\n");
    }
    // A stream on a pipe is fully buffered. Without the flush the answer would stay here while the
    // parent waits for it.
    std::fflush(out);
  }
  server.Stop();
  serving.join();
  hub.Shutdown();
  // Exiting here keeps the child from returning into the parent's part of main. It also skips the
  // destructors of the locals, so the server, its thread and the hub are shut down explicitly
  // first.
  std::exit(0);
}

// --- client side ------------------------------------------------------------

long ResidentKiB(pid_t pid) {
  // Reads Linux's per-process status text. The label is six characters long, and atol skips the
  // padding and stops at the unit, so "VmRSS:   20480 kB" gives 20480. The result is -1 if the
  // file or the line is absent.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// One keep-alive HTTP connection for the login and the tickets.
class Api {
 public:
  Api(asio::io_context& io, unsigned port) : stream_(io), port_(port) {
    stream_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }

  // Sends one request, blocks for its answer and returns the "data" member of the JSON body. Any
  // status but 200 ends the benchmark. The token and organization headers are left out for an
  // empty token and for an id of 0, as the login needs.
  boost::json::value Post(const std::string& target, const std::string& body,
                          const std::string& token = "",
                          int64_t organization_id = 0) {
    bhttp::request<bhttp::string_body> request(bhttp::verb::post, target, 11);
    request.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port_));
    request.set(bhttp::field::content_type, "application/json");
    if (!token.empty()) {
      request.set(bhttp::field::authorization, "Bearer " + token);
    }
    if (organization_id > 0) {
      request.set("X-Organization-ID", std::to_string(organization_id));
    }
    request.body() = body;
    // Sets Content-Length from the body, so it must come after the body is assigned.
    request.prepare_payload();
    bhttp::write(stream_, request);
    bhttp::response<bhttp::string_body> response;
    bhttp::read(stream_, buffer_, response);
    if (response.result_int() != 200) Die(target + ": " + response.body());
    return boost::json::parse(response.body()).at("data");
  }

 private:
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  unsigned port_;
};

// Pending reads hold references to a client, so its address must not change; RunClients therefore
// keeps each one in a unique_ptr. The reading thread writes the two atomics while the main thread
// polls them.
struct Client {
  explicit Client(asio::io_context& io) : ws(io) {}
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer buffer;
  std::atomic<int> received = 0;
  std::atomic<bool> ended = false;
};

// Latest arrival per event id, in nanoseconds after its publication. Only
// the reading thread writes it; it is read once that thread has stopped.
struct Arrivals {
  std::vector<int64_t> slowest;  // index: event id
  // Grows the table on demand and fills new slots with -1, below any real latency, so the first
  // arrival always replaces it. Recording 4 ms and then 9 ms for one id leaves 9 ms, the time of
  // its last client.
  void Record(int64_t id, int64_t latency) {
    if (id >= int64_t(slowest.size())) slowest.resize(size_t(id) + 1, -1);
    slowest[size_t(id)] = std::max(slowest[size_t(id)], latency);
  }
};

// Each completed read starts the next, so a client has one read pending at a time. An error marks
// the client as ended and breaks the chain. Both arguments are captured by reference and must
// outlive the thread running the io_context.
void ReadLoop(Client& client, Arrivals& arrivals) {
  client.ws.async_read(
      client.buffer, [&client, &arrivals](beast::error_code error, size_t) {
        if (error) {
          client.ended = true;
          return;
        }
        // Taken before parsing, so decoding this event does not count towards its own latency.
        int64_t now = NowNanos();
        boost::json::value event =
            boost::json::parse(beast::buffers_to_string(client.buffer.data()));
        // async_read appends to the buffer, so the old message must be removed before the next
        // read.
        client.buffer.clear();
        const boost::json::value& data = event.at("data");
        arrivals.Record(data.at("id").as_int64(),
                        now - data.at("published_at").as_int64());
        ++client.received;
        ReadLoop(client, arrivals);
      });
}

std::string ReadLine(FILE* from_server) {
  char line[128];
  if (!std::fgets(line, sizeof line, from_server)) Die("server went away");
  return line;
}

// Works in lockstep: each command must be one the server answers with exactly one line. The flush
// comes first, since otherwise both processes would wait for each other. The returned line keeps
// its newline.
std::string Command(FILE* to_server, FILE* from_server,
                    const std::string& command) {
  std::fprintf(to_server, "%s\n", command.c_str());
  std::fflush(to_server);
  return ReadLine(from_server);
}

double Millis(int64_t nanos) { return double(nanos) / 1e6; }

void RunClients(pid_t server, int clients_wanted, int users, FILE* to_server,
                FILE* from_server) {
  int rate = Setting("RATE", 10);
  int seconds = Setting("SECONDS", 30);

  unsigned port = 0;
  long long organization_id = 0;
  char user_prefix[64] = {};
  std::string ready = ReadLine(from_server);
  if (std::sscanf(ready.c_str(), "ready %u %lld %63s", &port, &organization_id,
                  user_prefix) != 3) {
    Die("unexpected: " + ready);
  }

  asio::io_context io;
  Api api(io, port);
  std::vector<std::string> tokens;
  for (int i = 0; i < users; ++i) {
    boost::json::object login{{"username", user_prefix + std::to_string(i)},
                              {"password", kPassword}};
    tokens.emplace_back(
        api.Post("/api/auth/login", boost::json::serialize(login))
            .at("token")
            .as_string());
  }
  // The ticket is discarded. The request makes the server run its ticket path once, so what that
  // first use allocates falls into the baseline rather than being charged to the clients.
  api.Post("/api/auth/websocket-ticket", "", tokens[0], organization_id);
  long before = ResidentKiB(server);

  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < clients_wanted; ++i) {
    // Clients take users in turn: with 300 users, client 300 connects as user 0 again.
    std::string ticket(api.Post("/api/auth/websocket-ticket", "",
                                tokens[size_t(i % users)], organization_id)
                           .at("ticket")
                           .as_string());
    auto client = std::make_unique<Client>(io);
    beast::get_lowest_layer(client->ws)
        .connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    client->ws.handshake("127.0.0.1", "/ws?ticket=" + ticket);
    clients.push_back(std::move(client));
  }
  // A finished handshake on this side does not prove that the hub has counted the connection, so
  // the count is polled before memory is read or anything is published.
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (std::stoul(Command(to_server, from_server, "count")) <
         clients.size()) {
    if (Clock::now() > deadline) Die("clients did not all join");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  long after = ResidentKiB(server);

  Arrivals arrivals;
  // Reads are queued before the thread starts, because io.run() returns at once when there is no
  // work. From then on only that thread touches the sockets.
  for (auto& client : clients) ReadLoop(*client, arrivals);
  std::thread reading([&io] { io.run(); });

  // Waits until each client has the given total since the start, not since the previous call.
  // Ended connections count as finished so that they cannot hold up the run. After ten seconds it
  // returns anyway, and the losses show in the report.
  auto wait_all = [&](int events) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
      bool all = std::all_of(clients.begin(), clients.end(), [&](auto& c) {
        return c->received >= events || c->ended;
      });
      if (all) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };

  Command(to_server, from_server, "publish 1 0");
  wait_all(1);

  int events = rate * seconds;
  // The interval is in whole milliseconds: a rate of 10 gives 100, 300 gives 3, and anything above
  // 1000 gives 0, which publishes without pausing.
  Command(to_server, from_server,
          "publish " + std::to_string(events) + " " +
              std::to_string(1000 / std::max(1, rate)));
  wait_all(1 + events);
  // Reads are still pending, so run() would not return by itself. The join must come before the
  // arrivals are read, since they have no lock.
  io.stop();
  reading.join();
  int64_t first = arrivals.slowest.size() > 1 ? arrivals.slowest[1] : -1;

  std::vector<int64_t> steady(arrivals.slowest.begin() + 2,
                              arrivals.slowest.end());
  std::sort(steady.begin(), steady.end());
  int complete = 0;
  int ended = 0;
  for (auto& client : clients) {
    // One single event plus the steady stream: 301 with the default 10 per second for 30 seconds.
    complete += client->received == 1 + events;
    ended += client->ended;
  }

  std::printf(
      "clients                      %zu of one organization, %d users\n",
      clients.size(), users);
  std::printf(
      "server memory                %.1f MiB before, %.1f MiB after "
      "(+%.1f MiB, %.1f KiB per client)\n",
      before / 1024.0, after / 1024.0, (after - before) / 1024.0,
      double(after - before) / double(clients.size()));
  std::printf("one event, last client       %.1f ms after publishing\n",
              Millis(first));
  if (!steady.empty()) {
    // The values are sorted, so percentiles are plain indexes: of 300 events the median is at 150
    // and the p99 at 297.
    std::printf(
        "%d events/s for %d s         last client after %.1f ms "
        "(median event), %.1f ms (p99), %.1f ms (worst)\n",
        rate, seconds, Millis(steady[steady.size() / 2]),
        Millis(steady[steady.size() * 99 / 100]), Millis(steady.back()));
  }
  std::printf("clients with every event     %d; connections ended %d\n",
              complete, ended);
}

}  // namespace

int main() {
  const char* dsn = std::getenv("DB_DSN");
  if (dsn == nullptr || *dsn == '\0') Die("DB_DSN is not set");
  int clients = std::max(1, Setting("CLIENTS", 1000));
  // There are never more users than clients: CLIENTS=100 with USERS=500 gives 100.
  int users = std::clamp(Setting("USERS", clients), 1, clients);
  // Both sides hold one descriptor per client.
  rlimit files{};
  // Raised before the fork so that the child inherits the limit.
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  int to_server[2];
  int from_server[2];
  if (pipe(to_server) != 0 || pipe(from_server) != 0) Die("pipe");
  pid_t server = fork();
  if (server < 0) Die("fork");
  if (server == 0) {
    // While the child held this write end, its fgets would never see end of input, even after the
    // parent closed its own copy.
    close(to_server[1]);
    close(from_server[0]);
    RunServer(dsn, users, fdopen(to_server[0], "r"),
              fdopen(from_server[1], "w"));
  }
  close(to_server[0]);
  // Leaves the server as the only writer, so ReadLine sees end of file if the server dies instead
  // of blocking.
  close(from_server[1]);
  FILE* to = fdopen(to_server[1], "w");
  FILE* from = fdopen(from_server[0], "r");
  RunClients(server, clients, users, to, from);
  // Closing the pipe is what tells the server to stop, so it must come before waitpid or both
  // processes would wait forever.
  std::fclose(to);
  int status = 0;
  waitpid(server, &status, 0);
  return 0;
}
