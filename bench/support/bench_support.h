#pragma once

// What the API benchmarks share: a keep-alive HTTP client, MariaDB
// connections, statements read in full, the database's counters, CPU time
// per process, and timed rounds of requests on parallel connections with
// their rates and p99.

#include <mysql.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The command line most benchmarks share.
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

[[noreturn]] void Die(const std::string& message);

// HTTP_PORT TOKEN ORGANIZATION DB_PORT DB_NAME from argv[1] to argv[5], then
// [CONNECTIONS] [SECONDS] [ROUNDS] [SERVER_PID DATABASE_PID] from
// argv[optional_from] on.
Settings ReadSettings(int argc, char** argv, int optional_from);

// An API request with the bearer token and the organization header; a POST
// carries `body` as JSON.
std::string Request(const std::string& method, const std::string& target,
                    const std::string& token, const std::string& organization,
                    const std::string& body = "");

// The digits right after `key` in `text`, empty if none.
std::string NumberAfter(std::string_view text, std::string_view key);

// One keep-alive connection sending one fixed request again and again, or
// whatever request each round trip is given.
class HttpClient {
 public:
  explicit HttpClient(int port, std::string request = "");
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and reads the whole answer; its status.
  int RoundTrip() { return RoundTrip(request_); }
  // The same with another request on this connection.
  int RoundTrip(const std::string& request);
  const std::string& last_body() const { return last_body_; }

 private:
  void Read();

  int fd_ = -1;
  std::string request_;
  std::string buffer_;
  std::string last_body_;
};

MYSQL* Connect(const Settings& s);
long long GlobalStatus(MYSQL* mysql, const std::string& name);

// What the database did during one side's requests.
struct DatabaseWork {
  // Handler_* counters are left out: summed over live sessions they
  // undercount.
  static constexpr const char* kCounters[] = {
      "Com_stmt_execute", "Com_stmt_prepare", "Com_stmt_reset", "Connections"};
  long long totals[std::size(kCounters)] = {};

  void Start(MYSQL* mysql);
  void Stop(MYSQL* mysql);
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

  // Text values for the statement's '?'s, as they are now; they must
  // outlive the execution.
  void BindText(const std::vector<std::string>& values) {
    std::vector<MYSQL_BIND> binds(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      binds[i].buffer_type = MYSQL_TYPE_STRING;
      binds[i].buffer = const_cast<char*>(values[i].data());
      binds[i].buffer_length = values[i].size();
    }
    if (mysql_stmt_bind_param(stmt_, binds.data())) {
      Die(sql_ + ": " + mysql_stmt_error(stmt_));
    }
  }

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

// Non-empty lines of a file.
std::vector<std::string> ReadLines(const char* path);

// The statements the server ran for one request, on a connection of their
// own, each prepared once; START TRANSACTION and COMMIT go as plain queries,
// as the server sends them.
class CapturedStatements {
 public:
  CapturedStatements(const Settings& s, std::vector<std::string> statements);
  ~CapturedStatements();
  CapturedStatements(const CapturedStatements&) = delete;
  CapturedStatements& operator=(const CapturedStatements&) = delete;

  // Runs them all in order, reading every row.
  void Run();

 private:
  MYSQL* mysql_;
  std::vector<std::string> statements_;
  std::vector<std::unique_ptr<Prepared>> prepared_;  // null: plain query
};

// User and system CPU time of a process so far, all threads, in seconds;
// 0 when it cannot be read.
double CpuSeconds(int pid);

struct Sample {
  long long requests = 0;
  std::vector<double> latencies_ms;
  double seconds = 0;
  double server_cpu = 0;
  double db_cpu = 0;
  double client_cpu = 0;  // this process: the HTTP or the MariaDB client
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
  double client_cpu = CpuSeconds(getpid());
  auto start = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::seconds(s.seconds));
  stop = true;
  for (std::thread& thread : threads) thread.join();

  Sample sample;
  sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sample.server_cpu = CpuSeconds(s.server_pid) - server_cpu;
  sample.db_cpu = CpuSeconds(s.db_pid) - db_cpu;
  sample.client_cpu = CpuSeconds(getpid()) - client_cpu;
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
  double client_cpu = 0;
  std::vector<double> latencies_ms;
  std::vector<double> round_rates;

  void Add(Sample sample) {
    requests += sample.requests;
    seconds += sample.seconds;
    server_cpu += sample.server_cpu;
    db_cpu += sample.db_cpu;
    client_cpu += sample.client_cpu;
    round_rates.push_back(double(sample.requests) / sample.seconds);
    latencies_ms.insert(latencies_ms.end(), sample.latencies_ms.begin(),
                        sample.latencies_ms.end());
  }
  double Rate() const { return double(requests) / seconds; }
  // Microseconds of CPU per request.
  double PerRequest(double cpu_seconds) const {
    return cpu_seconds * 1e6 / double(requests);
  }
  double P50() { return Percentile(0.5); }
  double P99() { return Percentile(0.99); }
  double Percentile(double fraction) {
    if (latencies_ms.empty()) return 0;
    size_t index = size_t(fraction * double(latencies_ms.size() - 1));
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

// Both sides measured in alternating rounds after a short warm-up of each.
struct Comparison {
  Totals http, direct;
  DatabaseWork http_work, direct_work;

  template <typename HttpWorker, typename DirectWorker>
  void Run(const Settings& s, HttpWorker http_worker,
           DirectWorker direct_worker) {
    MYSQL* control = Connect(s);
    Settings warm_up = s;
    warm_up.seconds = 2;
    Measure(warm_up, http_worker);
    Measure(warm_up, direct_worker);
    for (int round = 0; round < s.rounds; ++round) {
      http_work.Start(control);
      http.Add(Measure(s, http_worker));
      http_work.Stop(control);
      direct_work.Start(control);
      direct.Add(Measure(s, direct_worker));
      direct_work.Stop(control);
    }
    mysql_close(control);
  }

  // The database's counters per `unit`, both rates with p99, their ratio
  // and, with process ids, CPU per `unit`.
  void Print(const char* unit, const Settings& s);
};

}  // namespace bench
