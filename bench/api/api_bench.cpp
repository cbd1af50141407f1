// Typical authenticated requests through the whole server, each against the
// statements it costs sent straight to MariaDB, at the same concurrency and
// in the same run, rounds of the two sides alternating.
//
//   api_bench HTTP_PORT TOKEN ORGANIZATION DB_PORT DB_NAME STATEMENTS_DIR
//             [CONNECTIONS=25] [SECONDS=10] [ROUNDS=3]
//             [SERVER_PID DATABASE_PID] [CASE...]
//
// STATEMENTS_DIR holds, per case, <case>.sql: the statements the server
// executed for one such request, in order, with their values in place, as
// the database's general log shows them (run.sh captures them). Each direct
// connection prepares them once and runs them in order per request, reading
// every row. The write case creates a unit per request; its captured code
// (kCapturedCode) becomes a parameter so that each direct insert, like each
// API call, has a code of its own.

#include <mysql.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using bench::Die;
using bench::Settings;

constexpr const char* kCapturedCode = "BENCHCAPTURE";

struct Case {
  const char* name;
  const char* method;
  const char* target;
  int status;
  bool creates_unit;
};

constexpr Case kCases[] = {
    {"warehouses", "GET", "/api/warehouses", 200, false},
    {"me", "GET", "/api/auth/me", 200, false},
    {"materials", "GET", "/api/materials?limit=20", 200, false},
    {"create-unit", "POST", "/api/units", 201, true},
};

std::string UnitBody(const std::string& code) {
  return R"({"code":")" + code + R"(","name":"基准单位","precision_scale":0})";
}

std::string Request(const Case& c, const Settings& s, const std::string& body) {
  std::string request = std::string(c.method) + " " + c.target +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Authorization: Bearer " +
                        s.token + "\r\nX-Organization-ID: " + s.organization +
                        "\r\n";
  if (body.empty()) return request + "\r\n";
  return request + "Content-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Codes unique per side across every round and connection of the run.
std::string NextCode(char side) {
  static std::atomic<long long> counter{0};
  return std::string(1, side) + std::to_string(++counter);
}

bool IsTransactionControl(const std::string& sql) {
  return sql == "START TRANSACTION" || sql == "COMMIT";
}

void RunCase(const Case& c, const Settings& s, const std::string& dir) {
  std::string file = dir + "/" + c.name + ".sql";
  std::vector<std::string> statements = bench::ReadLines(file.c_str());
  if (statements.empty()) Die("no statements in " + file);

  auto http_worker = [&](int) {
    auto client =
        std::make_shared<bench::HttpClient>(s.http_port, Request(c, s, ""));
    return [&c, &s, client] {
      int status =
          c.creates_unit
              ? client->RoundTrip(Request(c, s, UnitBody(NextCode('H'))))
              : client->RoundTrip();
      if (status != c.status) {
        Die(std::string(c.name) + ": answer " + std::to_string(status) + " " +
            client->last_body().substr(0, 200));
      }
    };
  };
  auto direct_worker = [&](int) {
    struct Connection {
      MYSQL* mysql = nullptr;
      // Null for START TRANSACTION and COMMIT, sent as plain queries as the
      // server sends them.
      std::vector<std::unique_ptr<bench::Prepared>> prepared;
      std::vector<bool> takes_code;
      std::vector<std::string> code{1};
      ~Connection() {
        prepared.clear();
        mysql_close(mysql);
      }
    };
    auto conn = std::make_shared<Connection>();
    conn->mysql = bench::Connect(s);
    const std::string quoted = std::string("'") + kCapturedCode + "'";
    for (std::string sql : statements) {
      size_t at = sql.find(quoted);
      conn->takes_code.push_back(at != std::string::npos);
      if (IsTransactionControl(sql)) {
        conn->prepared.push_back(nullptr);
        continue;
      }
      if (at != std::string::npos) sql.replace(at, quoted.size(), "?");
      conn->prepared.push_back(
          std::make_unique<bench::Prepared>(conn->mysql, sql));
    }
    return [conn, &statements] {
      conn->code[0] = NextCode('D');
      for (size_t i = 0; i < statements.size(); ++i) {
        if (conn->prepared[i]) {
          if (conn->takes_code[i]) conn->prepared[i]->BindText(conn->code);
          conn->prepared[i]->ExecuteAndReadAll();
        } else if (mysql_query(conn->mysql, statements[i].c_str())) {
          Die(statements[i] + ": " + mysql_error(conn->mysql));
        }
      }
    };
  };

  std::printf("\n== %s %s: %zu statements per request\n", c.method, c.target,
              statements.size());
  for (const std::string& sql : statements) std::printf("  %s\n", sql.c_str());
  bench::Comparison comparison;
  comparison.Run(s, http_worker, direct_worker);
  comparison.Print("request", s);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: api_bench HTTP_PORT TOKEN ORGANIZATION DB_PORT "
                 "DB_NAME STATEMENTS_DIR [CONNECTIONS] [SECONDS] [ROUNDS] "
                 "[SERVER_PID DATABASE_PID] [CASE...]\n");
    return 2;
  }
  Settings s = bench::ReadSettings(argc, argv, 7);
  const std::string dir = argv[6];
  mysql_library_init(0, nullptr, nullptr);

  std::vector<const Case*> chosen;
  for (int i = 12; i < argc; ++i) {
    const Case* found = nullptr;
    for (const Case& c : kCases) {
      if (std::strcmp(c.name, argv[i]) == 0) found = &c;
    }
    if (!found) Die(std::string("no case named ") + argv[i]);
    chosen.push_back(found);
  }
  if (chosen.empty()) {
    for (const Case& c : kCases) chosen.push_back(&c);
  }
  for (const Case* c : chosen) RunCase(*c, s, dir);
  return 0;
}
