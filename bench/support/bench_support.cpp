/*
 * Builds, sends and times the pieces of a comparison between requests over HTTP and the same work
 * done directly on the database. Settings come from the command line, an HTTP client does blocking
 * round trips on one socket, and captured statements are replayed on their own database
 * connection. Around the timed rounds, database status counters and process CPU times are read as
 * differences, which the final report divides by the number of requests. Failures of the socket or
 * the database end the process through Die, so callers get no error codes to check.
 */
#include "bench_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>
#include <utility>

namespace bench {

std::string Request(const std::string& method, const std::string& target,
                    const std::string& token, const std::string& organization,
                    const std::string& body) {
  std::string request = method + " " + target +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Authorization: Bearer " +
                        token + "\r\nX-Organization-ID: " + organization +
                        "\r\n";
  // The connection stays open after a request, so the server needs Content-Length to know where
  // the body ends.
  if (method == "POST") {
    request += "Content-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n";
  }
  return request + "\r\n" + body;
}

// A number counts only if a non-digit follows it: key `"id":` in `{"id":42}` gives 42, but digits
// running to the end of the text give an empty string.
std::string NumberAfter(std::string_view text, std::string_view key) {
  size_t at = text.find(key);
  if (at == std::string_view::npos) return "";
  size_t digits = at + key.size();
  size_t end = text.find_first_not_of("0123456789", digits);
  if (end == std::string_view::npos || end == digits) return "";
  return std::string(text.substr(digits, end - digits));
}

// std::exit does not unwind the stack, so destructors of locals in the callers do not run.
[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "bench: %s\n", message.c_str());
  std::exit(1);
}

// Reads argv[1] to argv[5] unconditionally, so the caller must have checked that argc is at least
// 6. Optional values left out keep the defaults in Settings.
Settings ReadSettings(int argc, char** argv, int optional_from) {
  Settings s;
  s.http_port = std::atoi(argv[1]);
  s.token = argv[2];
  s.organization = argv[3];
  s.db_port = std::atoi(argv[4]);
  s.db_name = argv[5];
  int i = optional_from;
  if (argc > i) s.connections = std::atoi(argv[i]);
  if (argc > i + 1) s.seconds = std::atoi(argv[i + 1]);
  if (argc > i + 2) s.rounds = std::atoi(argv[i + 2]);
  // The process ids are taken only as a pair; with optional_from 6 that needs argc of at least 11.
  // Otherwise both stay 0, which turns the CPU lines of the report off.
  if (argc > i + 4) {
    s.server_pid = std::atoi(argv[i + 3]);
    s.db_pid = std::atoi(argv[i + 4]);
  }
  return s;
}

HttpClient::HttpClient(int port, std::string request)
    : request_(std::move(request)) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 ||
      ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address)) {
    Die("cannot connect to the server");
  }
  // Without TCP_NODELAY the kernel may hold back small segments until earlier data is
  // acknowledged, and that wait would show up in the latencies.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

HttpClient::~HttpClient() { ::close(fd_); }

int HttpClient::RoundTrip(const std::string& request) {
  // send may take only part of the request, so the loop goes on from the first unsent byte.
  // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE.
  for (size_t sent = 0; sent < request.size();) {
    ssize_t n =
        ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) Die("send failed");
    sent += size_t(n);
  }
  size_t header_end;
  while ((header_end = buffer_.find("\r\n\r\n")) == std::string::npos) Read();
  std::string head = buffer_.substr(0, header_end);
  // Header names are case-insensitive; lowering a copy of the head allows one plain search and
  // leaves the body untouched.
  for (char& c : head) c = char(std::tolower(c));
  size_t length_at = head.find("content-length:");
  if (length_at == std::string::npos) Die("answer without Content-Length");
  // 15 is the length of "content-length:"; strtoul skips the space after it.
  size_t length = std::strtoul(head.c_str() + length_at + 15, nullptr, 10);
  // The 4 is the blank-line separator: a head of 120 bytes and a body of 30 make 154.
  size_t total = header_end + 4 + length;
  while (buffer_.size() < total) Read();
  last_body_ = buffer_.substr(header_end + 4, length);
  // Bytes past this answer stay buffered for the next round trip.
  buffer_.erase(0, total);
  // In "http/1.1 200 ok" the first space is at 8, so atoi starts at 9 and stops after 200.
  return std::atoi(head.c_str() + head.find(' ') + 1);
}

void HttpClient::Read() {
  char chunk[65536];
  ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
  // Zero means the peer closed the connection; dying here keeps the loops in RoundTrip from
  // spinning.
  if (n <= 0) Die("connection closed by the server");
  buffer_.append(chunk, size_t(n));
}

// The caller owns the returned handle and must close it with mysql_close.
MYSQL* Connect(const Settings& s) {
  MYSQL* mysql = mysql_init(nullptr);
  if (!mysql_real_connect(mysql, "127.0.0.1", "root", nullptr,
                          s.db_name.c_str(), unsigned(s.db_port), nullptr, 0)) {
    Die(std::string("database: ") + mysql_error(mysql));
  }
  mysql_set_character_set(mysql, "utf8mb4");
  return mysql;
}

// The value covers the whole database server, so work by other clients is counted too. A name
// without a row gives 0.
long long GlobalStatus(MYSQL* mysql, const std::string& name) {
  std::string sql = "SHOW GLOBAL STATUS LIKE '" + name + "'";
  if (mysql_query(mysql, sql.c_str())) Die(mysql_error(mysql));
  MYSQL_RES* result = mysql_store_result(mysql);
  MYSQL_ROW row = mysql_fetch_row(result);
  long long value = row ? std::atoll(row[1]) : 0;
  mysql_free_result(result);
  return value;
}

// Subtracting here and adding in Stop sums the differences over several rounds: 100 to 150, then
// 400 to 460, leaves 110. Between the two calls the totals mean nothing, so they must be paired.
void DatabaseWork::Start(MYSQL* mysql) {
  for (size_t i = 0; i < std::size(kCounters); ++i) {
    totals[i] -= GlobalStatus(mysql, kCounters[i]);
  }
}

void DatabaseWork::Stop(MYSQL* mysql) {
  for (size_t i = 0; i < std::size(kCounters); ++i) {
    totals[i] += GlobalStatus(mysql, kCounters[i]);
  }
}

// A file that cannot be opened gives an empty list, not an error.
std::vector<std::string> ReadLines(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

double CpuSeconds(int pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The process name stands in parentheses and may itself hold spaces or a ')', so fields are
  // counted from the last one.
  size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) user = std::stoull(field);
    if (index == 15) system = std::stoull(field);
  }
  // The kernel reports clock ticks: 250 ticks at 100 per second are 2.5 seconds.
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

void Comparison::Print(const char* unit, const Settings& s) {
  for (auto [side, work, totals] : {std::tuple{"http", &http_work, &http},
                                    {"direct", &direct_work, &direct}}) {
    std::printf("per %s %s the database counted:", side, unit);
    // Run calls Start before Measure, so these counts include what workers do while being set up,
    // but not the warm-up.
    for (size_t i = 0; i < std::size(DatabaseWork::kCounters); ++i) {
      std::printf(" %s %.2f", DatabaseWork::kCounters[i],
                  double(work->totals[i]) / double(totals->requests));
    }
    std::printf("\n");
  }
  for (auto [side, totals] : {std::pair{"http", &http}, {"direct", &direct}}) {
    // Finding a percentile reorders the stored latencies, which is why the totals are reached
    // through non-const pointers.
    double p50 = totals->P50(), p99 = totals->P99();
    std::printf(
        "%-8s %9.0f %ss/s  p50 %6.2f ms  p99 %7.2f ms (%.1f x p50)  (rounds: "
        "%s)\n",
        side, totals->Rate(), unit, p50, p99, p50 > 0 ? p99 / p50 : 0.0,
        totals->Rounds().c_str());
  }
  std::printf("ratio    %9.3f of the direct rate (%d connections each)\n",
              http.Rate() / direct.Rate(), s.connections);
  if (s.server_pid > 0 && s.db_pid > 0) {
    std::printf(
        "CPU per %s: http: server %.0f us + database %.0f us (HTTP client %.0f "
        "us); direct: MariaDB client %.0f us + database %.0f us\n",
        unit, http.PerRequest(http.server_cpu), http.PerRequest(http.db_cpu),
        http.PerRequest(http.client_cpu), direct.PerRequest(direct.client_cpu),
        direct.PerRequest(direct.db_cpu));
    // Both sides slow down alike when the machine does, so their quotient
    // compares runs that absolute figures cannot.
    std::printf("server CPU per %s: %.2f x the MariaDB client's\n", unit,
                http.server_cpu / double(http.requests) /
                    (direct.client_cpu / double(direct.requests)));
  }
}

CapturedStatements::CapturedStatements(const Settings& s,
                                       std::vector<std::string> statements)
    : mysql_(Connect(s)), statements_(std::move(statements)) {
  for (const std::string& sql : statements_) {
    // The match is exact. A null entry keeps prepared_ aligned index by index with statements_,
    // which Run relies on.
    bool control = sql == "START TRANSACTION" || sql == "COMMIT";
    prepared_.push_back(control ? nullptr
                                : std::make_unique<Prepared>(mysql_, sql));
  }
}

CapturedStatements::~CapturedStatements() {
  // Members are destroyed only after this body, so without the clear the statements would be
  // closed after their connection.
  prepared_.clear();
  mysql_close(mysql_);
}

// No parameters are bound before execution, so the statements must carry their values as literals.
void CapturedStatements::Run() {
  for (size_t i = 0; i < statements_.size(); ++i) {
    if (prepared_[i]) {
      prepared_[i]->ExecuteAndReadAll();
    } else if (mysql_query(mysql_, statements_[i].c_str())) {
      Die(statements_[i] + ": " + mysql_error(mysql_));
    }
  }
}

}  // namespace bench
