// One-line inbound orders created through the whole server, against the
// statements one such request costs sent straight to MariaDB, at the same
// concurrency and in the same run.
//
//   inventory_write_bench HTTP_PORT TOKEN ORGANIZATION MATERIAL DB_PORT
//                         DB_NAME STATEMENTS [CONNECTIONS=25] [SECONDS=10]
//                         [ROUNDS=3] [SERVER_PID DATABASE_PID]
//
// STATEMENTS holds the statements the server executed for one creation, in
// order, with their values in place, as the database's general log shows
// them (write.sh captures it), START TRANSACTION and COMMIT included. Each
// direct connection prepares the others once and runs the list per order.
// The values are the captured ones, so the direct side numbers the same old
// order again and adds its lines and ledger lines to it: the same kinds and
// counts of row writes, on the same balance row, as a new order.

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using bench::Die;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr,
                 "usage: inventory_write_bench HTTP_PORT TOKEN ORGANIZATION "
                 "MATERIAL DB_PORT DB_NAME STATEMENTS [CONNECTIONS] [SECONDS] "
                 "[ROUNDS] [SERVER_PID DATABASE_PID]\n");
    return 2;
  }
  bench::Settings s;
  s.http_port = std::atoi(argv[1]);
  s.token = argv[2];
  s.organization = argv[3];
  const std::string material = argv[4];
  s.db_port = std::atoi(argv[5]);
  s.db_name = argv[6];
  std::vector<std::string> statements = bench::ReadLines(argv[7]);
  if (statements.empty()) Die(std::string("no statements in ") + argv[7]);
  if (argc > 8) s.connections = std::atoi(argv[8]);
  if (argc > 9) s.seconds = std::atoi(argv[9]);
  if (argc > 10) s.rounds = std::atoi(argv[10]);
  if (argc > 12) {
    s.server_pid = std::atoi(argv[11]);
    s.db_pid = std::atoi(argv[12]);
  }
  mysql_library_init(0, nullptr, nullptr);

  const std::string body = R"({"handler":"基准","supplier":"供应商","items":[)"
                           R"({"material_id":)" +
                           material + R"(,"quantity":1}]})";
  const std::string request =
      "POST /api/inbound HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Authorization: Bearer " +
      s.token + "\r\nX-Organization-ID: " + s.organization +
      "\r\nContent-Type: application/json\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  {
    bench::HttpClient client(s.http_port, request);
    if (client.RoundTrip() != 201) {
      Die("unexpected answer: " + client.last_body().substr(0, 200));
    }
  }

  auto http_worker = [&](int) {
    auto client = std::make_shared<bench::HttpClient>(s.http_port, request);
    return [client] {
      if (client->RoundTrip() != 201) {
        Die("an order was refused: " + client->last_body().substr(0, 200));
      }
    };
  };
  auto direct_worker = [&](int) {
    auto captured = std::make_shared<bench::CapturedStatements>(s, statements);
    return [captured] { captured->Run(); };
  };

  bench::Comparison comparison;
  comparison.Run(s, http_worker, direct_worker);
  std::printf("statements per order: %zu (general log of one creation)\n",
              statements.size());
  for (const std::string& sql : statements) {
    std::printf("  %s\n", sql.c_str());
  }
  comparison.Print("order", s);
  return 0;
}
