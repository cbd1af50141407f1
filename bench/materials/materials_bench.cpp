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

#include <arpa/inet.h>
#include <mysql.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  int http_port = 0;
  std::string token;
  std::string organization;
  int db_port = 0;
  std::string db_name;
  int connections = 25;
  int seconds = 10;
  int rounds = 3;
  int server_pid = 0;
  int db_pid = 0;
};

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "materials_bench: %s\n", message.c_str());
  std::exit(1);
}

// --- HTTP: one keep-alive connection per client ----------------------------

class HttpClient {
 public:
  HttpClient(int port, std::string request) : request_(std::move(request)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address)) {
      Die("cannot connect to the server");
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~HttpClient() { ::close(fd_); }

  // Sends the request and reads the whole answer; its status.
  int RoundTrip() {
    for (size_t sent = 0; sent < request_.size();) {
      ssize_t n = ::send(fd_, request_.data() + sent, request_.size() - sent,
                         MSG_NOSIGNAL);
      if (n <= 0) Die("send failed");
      sent += size_t(n);
    }
    size_t header_end;
    while ((header_end = buffer_.find("\r\n\r\n")) == std::string::npos) Read();
    std::string head = buffer_.substr(0, header_end);
    for (char& c : head) c = char(std::tolower(c));
    size_t length_at = head.find("content-length:");
    if (length_at == std::string::npos) Die("answer without Content-Length");
    size_t length = std::strtoul(head.c_str() + length_at + 15, nullptr, 10);
    size_t total = header_end + 4 + length;
    while (buffer_.size() < total) Read();
    last_body_ = buffer_.substr(header_end + 4, length);
    buffer_.erase(0, total);
    return std::atoi(head.c_str() + head.find(' ') + 1);
  }
  const std::string& last_body() const { return last_body_; }

 private:
  void Read() {
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) Die("connection closed by the server");
    buffer_.append(chunk, size_t(n));
  }

  int fd_ = -1;
  std::string request_;
  std::string buffer_;
  std::string last_body_;
};

std::string PageRequest(const Settings& s) {
  return "GET /api/materials HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Authorization: Bearer " +
         s.token + "\r\nX-Organization-ID: " + s.organization + "\r\n\r\n";
}

// --- MariaDB -----------------------------------------------------------------

MYSQL* Connect(const Settings& s) {
  MYSQL* mysql = mysql_init(nullptr);
  if (!mysql_real_connect(mysql, "127.0.0.1", "root", nullptr,
                          s.db_name.c_str(), unsigned(s.db_port), nullptr, 0)) {
    Die(std::string("database: ") + mysql_error(mysql));
  }
  mysql_set_character_set(mysql, "utf8mb4");
  return mysql;
}

long long GlobalStatus(MYSQL* mysql, const std::string& name) {
  std::string sql = "SHOW GLOBAL STATUS LIKE '" + name + "'";
  if (mysql_query(mysql, sql.c_str())) Die(mysql_error(mysql));
  MYSQL_RES* result = mysql_store_result(mysql);
  MYSQL_ROW row = mysql_fetch_row(result);
  long long value = row ? std::atoll(row[1]) : 0;
  mysql_free_result(result);
  return value;
}

// What the database did during one side's requests.
struct DatabaseWork {
  // Handler_* counters are left out: summed over live sessions they
  // undercount.
  static constexpr const char* kCounters[] = {
      "Com_stmt_execute", "Com_stmt_prepare", "Com_stmt_reset", "Connections"};
  long long totals[std::size(kCounters)] = {};

  void Start(MYSQL* mysql) {
    for (size_t i = 0; i < std::size(kCounters); ++i) {
      totals[i] -= GlobalStatus(mysql, kCounters[i]);
    }
  }
  void Stop(MYSQL* mysql) {
    for (size_t i = 0; i < std::size(kCounters); ++i) {
      totals[i] += GlobalStatus(mysql, kCounters[i]);
    }
  }
};

// A prepared statement whose every column is read as text.
class Prepared {
 public:
  Prepared(MYSQL* mysql, const std::string& sql)
      : sql_(sql), stmt_(mysql_stmt_init(mysql)) {
    if (mysql_stmt_prepare(stmt_, sql.data(), sql.size())) {
      Die(sql + ": " + mysql_stmt_error(stmt_));
    }
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
    unsigned columns = meta ? mysql_num_fields(meta) : 0;
    if (meta) mysql_free_result(meta);
    buffers_.assign(columns, std::vector<char>(1024));
    lengths_.resize(columns);
    nulls_.resize(columns);
    binds_.resize(columns);
    for (unsigned i = 0; i < columns; ++i) {
      binds_[i].buffer_type = MYSQL_TYPE_STRING;
      binds_[i].buffer = buffers_[i].data();
      binds_[i].buffer_length = buffers_[i].size();
      binds_[i].length = &lengths_[i];
      binds_[i].is_null = &nulls_[i];
    }
    if (columns && mysql_stmt_bind_result(stmt_, binds_.data())) {
      Die(mysql_stmt_error(stmt_));
    }
  }
  ~Prepared() { mysql_stmt_close(stmt_); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  void ExecuteAndReadAll() {
    if (mysql_stmt_execute(stmt_) || mysql_stmt_store_result(stmt_)) {
      Die(sql_ + ": " + mysql_stmt_error(stmt_));
    }
    int status;
    while ((status = mysql_stmt_fetch(stmt_)) == 0 ||
           status == MYSQL_DATA_TRUNCATED) {
    }
    mysql_stmt_free_result(stmt_);
  }

 private:
  std::string sql_;
  MYSQL_STMT* stmt_;
  std::vector<std::vector<char>> buffers_;
  std::vector<unsigned long> lengths_;
  std::vector<my_bool> nulls_;
  std::vector<MYSQL_BIND> binds_;
};

std::vector<std::string> ReadLines(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// --- measuring -------------------------------------------------------------

// User and system CPU time of a process so far, all threads, in seconds;
// 0 when it cannot be read.
double CpuSeconds(int pid) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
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
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

struct Sample {
  long long requests = 0;
  std::vector<double> latencies_ms;
  double seconds = 0;
  double server_cpu = 0;
  double db_cpu = 0;
};

// Runs `make_worker(i)()` repeatedly on each of the connections for the
// duration; each call is one request.
template <typename MakeWorker>
Sample Measure(const Settings& s, MakeWorker make_worker) {
  std::vector<std::vector<double>> latencies(size_t(s.connections));
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < s.connections; ++i) {
    threads.emplace_back([&, i] {
      auto request = make_worker(i);
      ++ready;
      while (!go) std::this_thread::yield();
      while (!stop) {
        auto start = Clock::now();
        request();
        latencies[size_t(i)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start)
                .count());
      }
    });
  }
  while (ready < s.connections)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  double server_cpu = CpuSeconds(s.server_pid);
  double db_cpu = CpuSeconds(s.db_pid);
  auto start = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::seconds(s.seconds));
  stop = true;
  for (std::thread& thread : threads) thread.join();

  Sample sample;
  sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sample.server_cpu = CpuSeconds(s.server_pid) - server_cpu;
  sample.db_cpu = CpuSeconds(s.db_pid) - db_cpu;
  for (auto& part : latencies) {
    sample.requests += (long long)part.size();
    sample.latencies_ms.insert(sample.latencies_ms.end(), part.begin(),
                               part.end());
  }
  return sample;
}

struct Totals {
  long long requests = 0;
  double seconds = 0;
  double server_cpu = 0;
  double db_cpu = 0;
  std::vector<double> latencies_ms;
  std::vector<double> round_rates;

  void Add(Sample sample) {
    requests += sample.requests;
    seconds += sample.seconds;
    server_cpu += sample.server_cpu;
    db_cpu += sample.db_cpu;
    round_rates.push_back(double(sample.requests) / sample.seconds);
    latencies_ms.insert(latencies_ms.end(), sample.latencies_ms.begin(),
                        sample.latencies_ms.end());
  }
  double Rate() const { return double(requests) / seconds; }
  // Microseconds of CPU per request.
  double PerRequest(double cpu_seconds) const {
    return cpu_seconds * 1e6 / double(requests);
  }
  double P99() {
    if (latencies_ms.empty()) return 0;
    size_t index = size_t(0.99 * double(latencies_ms.size() - 1));
    std::nth_element(latencies_ms.begin(), latencies_ms.begin() + index,
                     latencies_ms.end());
    return latencies_ms[index];
  }
  std::string Rounds() const {
    std::string text;
    for (double rate : round_rates) {
      if (!text.empty()) text += ",";
      text += std::to_string((long long)rate);
    }
    return text;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: materials_bench HTTP_PORT TOKEN ORGANIZATION DB_PORT "
                 "DB_NAME STATEMENTS [CONNECTIONS] [SECONDS] [ROUNDS]\n");
    return 2;
  }
  Settings s;
  s.http_port = std::atoi(argv[1]);
  s.token = argv[2];
  s.organization = argv[3];
  s.db_port = std::atoi(argv[4]);
  s.db_name = argv[5];
  std::vector<std::string> statements = ReadLines(argv[6]);
  if (statements.empty()) Die(std::string("no statements in ") + argv[6]);
  if (argc > 7) s.connections = std::atoi(argv[7]);
  if (argc > 8) s.seconds = std::atoi(argv[8]);
  if (argc > 9) s.rounds = std::atoi(argv[9]);
  if (argc > 11) {
    s.server_pid = std::atoi(argv[10]);
    s.db_pid = std::atoi(argv[11]);
  }
  mysql_library_init(0, nullptr, nullptr);

  MYSQL* control = Connect(s);
  const std::string request = PageRequest(s);
  {
    HttpClient client(s.http_port, request);
    if (client.RoundTrip() != 200 ||
        client.last_body().find("\"total\":10000") == std::string::npos) {
      Die("unexpected page: " + client.last_body().substr(0, 200));
    }
  }

  auto http_worker = [&](int) {
    auto client = std::make_shared<HttpClient>(s.http_port, request);
    return [client] {
      if (client->RoundTrip() != 200) Die("a page request failed");
    };
  };
  auto direct_worker = [&](int) {
    struct Connection {
      MYSQL* mysql;
      std::vector<std::unique_ptr<Prepared>> prepared;
      ~Connection() {
        prepared.clear();
        mysql_close(mysql);
      }
    };
    auto connection = std::make_shared<Connection>();
    connection->mysql = Connect(s);
    for (const std::string& sql : statements) {
      connection->prepared.push_back(
          std::make_unique<Prepared>(connection->mysql, sql));
    }
    return [connection] {
      for (auto& statement : connection->prepared) {
        statement->ExecuteAndReadAll();
      }
    };
  };

  Totals http, direct;
  DatabaseWork http_work, direct_work;
  Settings warm_up = s;
  warm_up.seconds = 2;
  Measure(warm_up, http_worker);
  Measure(warm_up, direct_worker);
  for (int round = 0; round < s.rounds; ++round) {
    http_work.Start(control);
    Sample sample = Measure(s, http_worker);
    http_work.Stop(control);
    http.Add(std::move(sample));
    direct_work.Start(control);
    sample = Measure(s, direct_worker);
    direct_work.Stop(control);
    direct.Add(std::move(sample));
  }
  mysql_close(control);

  std::printf("statements per request: %zu (general log of one request)\n",
              statements.size());
  for (auto [side, work, totals] : {std::tuple{"http", &http_work, &http},
                                    {"direct", &direct_work, &direct}}) {
    std::printf("per %s request the database counted:", side);
    for (size_t i = 0; i < std::size(DatabaseWork::kCounters); ++i) {
      std::printf(" %s %.2f", DatabaseWork::kCounters[i],
                  double(work->totals[i]) / double(totals->requests));
    }
    std::printf("\n");
  }
  for (const std::string& sql : statements) {
    std::printf("  %s\n", sql.c_str());
  }
  std::printf("%-8s %9.0f requests/s  p99 %7.2f ms  (rounds: %s)\n", "http",
              http.Rate(), http.P99(), http.Rounds().c_str());
  std::printf("%-8s %9.0f requests/s  p99 %7.2f ms  (rounds: %s)\n", "direct",
              direct.Rate(), direct.P99(), direct.Rounds().c_str());
  std::printf("ratio    %9.3f of the direct rate (%d connections each)\n",
              http.Rate() / direct.Rate(), s.connections);
  if (s.server_pid > 0 && s.db_pid > 0) {
    std::printf(
        "CPU per request: http: server %.0f us + database %.0f us; direct: "
        "database %.0f us\n",
        http.PerRequest(http.server_cpu), http.PerRequest(http.db_cpu),
        direct.PerRequest(direct.db_cpu));
  }
  return 0;
}
