// One page of GET /api/materials through the whole server, against the
// statements that request costs sent straight to MariaDB, at the same
// concurrency and in the same run.
//
//   materials_bench HTTP_PORT TOKEN ORGANIZATION DB_PORT DB_NAME STATEMENTS
//                   [CONNECTIONS=25] [SECONDS=10] [ROUNDS=3]
//                   [SERVER_PID DATABASE_PID]
//
// STATEMENTS is a file with the statements the server executed for one
// such request, one per line with their values in place, as the database's
// general log shows them (run.sh captures it). Each direct connection
// prepares them once and runs them in order per request, reading every
// row, as the server does. With the two process ids, the CPU time each
// process spends per request is reported too: unlike the rates it hardly
// moves when other work competes for the cores.

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using bench::Die;
using bench::Settings;

std::string PageRequest(const Settings& s) {
  return "GET /api/materials HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Authorization: Bearer " +
         s.token + "\r\nX-Organization-ID: " + s.organization + "\r\n\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: materials_bench HTTP_PORT TOKEN ORGANIZATION DB_PORT "
                 "DB_NAME STATEMENTS [CONNECTIONS] [SECONDS] [ROUNDS]\n");
    return 2;
  }
  Settings s = bench::ReadSettings(argc, argv, 7);
  std::vector<std::string> statements = bench::ReadLines(argv[6]);
  if (statements.empty()) Die(std::string("no statements in ") + argv[6]);
  mysql_library_init(0, nullptr, nullptr);

  const std::string request = PageRequest(s);
  {
    bench::HttpClient client(s.http_port, request);
    if (client.RoundTrip() != 200 ||
        client.last_body().find("\"total\":10000") == std::string::npos) {
      Die("unexpected page: " + client.last_body().substr(0, 200));
    }
  }

  auto http_worker = [&](int) {
    auto client = std::make_shared<bench::HttpClient>(s.http_port, request);
    return [client] {
      if (client->RoundTrip() != 200) Die("a page request failed");
    };
  };
  auto direct_worker = [&](int) {
    auto captured = std::make_shared<bench::CapturedStatements>(s, statements);
    return [captured] { captured->Run(); };
  };

  bench::Comparison comparison;
  comparison.Run(s, http_worker, direct_worker);
  std::printf("statements per request: %zu (general log of one request)\n",
              statements.size());
  for (const std::string& sql : statements) {
    std::printf("  %s\n", sql.c_str());
  }
  comparison.Print("request", s);
  return 0;
}
