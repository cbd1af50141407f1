// Two-line receipts from many clients into two organizations, half of them
// naming the lines in the opposite order: how many orders per second get
// through, and how often the database ends a transaction to break a
// deadlock (each such victim is one retry of the server's).
//
//   inventory_contention_bench HTTP_PORT TOKEN DB_PORT DB_NAME CONNECTIONS
//                              SECONDS ORGANIZATION MATERIAL MATERIAL
//                              ORGANIZATION MATERIAL MATERIAL
//
// Client i writes to the first organization when i is even, and names its
// two materials in ascending order when i / 2 is even, else descending.

#include <mysql.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

struct Organization {
  std::string id, first, second;
};

std::string ReceiptRequest(const std::string& token, const Organization& org,
                           bool ascending) {
  const std::string& a = ascending ? org.first : org.second;
  const std::string& b = ascending ? org.second : org.first;
  const std::string body =
      R"({"handler":"基准","supplier":"供应商","items":[{"material_id":)" + a +
      R"(,"quantity":1},{"material_id":)" + b + R"(,"quantity":1}]})";
  return "POST /api/inbound HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Authorization: Bearer " +
         token + "\r\nX-Organization-ID: " + org.id +
         "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 13) {
    std::fprintf(stderr,
                 "usage: inventory_contention_bench HTTP_PORT TOKEN DB_PORT "
                 "DB_NAME CONNECTIONS SECONDS ORGANIZATION MATERIAL MATERIAL "
                 "ORGANIZATION MATERIAL MATERIAL\n");
    return 2;
  }
  bench::Settings s;
  s.http_port = std::atoi(argv[1]);
  s.token = argv[2];
  s.db_port = std::atoi(argv[3]);
  s.db_name = argv[4];
  s.connections = std::atoi(argv[5]);
  s.seconds = std::atoi(argv[6]);
  const Organization organizations[] = {{argv[7], argv[8], argv[9]},
                                        {argv[10], argv[11], argv[12]}};
  mysql_library_init(0, nullptr, nullptr);
  MYSQL* mysql = bench::Connect(s);

  std::atomic<bool> stop{false};
  std::atomic<long long> booked{0}, refused{0};
  const long long deadlocks_before =
      bench::GlobalStatus(mysql, "Innodb_deadlocks");
  const auto start = bench::Clock::now();
  std::vector<std::thread> clients;
  for (int i = 0; i < s.connections; ++i) {
    clients.emplace_back([&, i] {
      bench::HttpClient client(
          s.http_port,
          ReceiptRequest(s.token, organizations[i % 2], (i / 2) % 2 == 0));
      while (!stop) {
        if (client.RoundTrip() == 201) {
          ++booked;
        } else {
          ++refused;
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(s.seconds));
  stop = true;
  for (std::thread& client : clients) client.join();
  const double seconds =
      std::chrono::duration<double>(bench::Clock::now() - start).count();
  const long long deadlocks =
      bench::GlobalStatus(mysql, "Innodb_deadlocks") - deadlocks_before;
  mysql_close(mysql);

  std::printf(
      "%d clients, %.1f s: %.1f orders/s, %.1f retries/s "
      "(%lld deadlock victims), %lld refused\n",
      s.connections, seconds, double(booked) / seconds,
      double(deadlocks) / seconds, deadlocks, refused.load());
  return 0;
}
