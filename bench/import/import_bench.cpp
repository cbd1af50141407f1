// Spreadsheet imports of 10,000 rows through the whole server, one request
// each, timed from the first byte sent to the last byte of the answer.
//
//   import_bench HTTP_PORT TOKEN ORGANIZATION DB_PORT DB_NAME
//                [CONNECTIONS] [SECONDS] [ROUNDS] [SERVER_PID DATABASE_PID]
//
// The organization has the subcategory STEEL with an active code rule,
// units U1 to U20 and the materials BM00001 to BM10000 (run.sh seeds
// them). Each round imports a sheet of new codes, a tenth of its rows
// without a code, first as a dry run, then for real, then once more (every
// row skipped); then it books an opening balance of 10,000 rows. With the
// server's process id its peak resident memory is reported too.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_support.h"

namespace {

using bench::Clock;
using bench::Die;
using bench::Settings;

constexpr int kRows = 10000;

std::string Post(const Settings& s, const std::string& path,
                 const std::string& body) {
  return "POST " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + s.token +
         "\r\nX-Organization-ID: " + s.organization +
         "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string MaterialSheet(int round, bool dry_run) {
  std::string body = "{\"dry_run\":";
  body += dry_run ? "true" : "false";
  body += ",\"rows\":[";
  for (int i = 0; i < kRows; ++i) {
    if (i > 0) body += ',';
    std::string code =
        i % 10 == 9 ? ""
                    : "IM" + std::to_string(round) + "-" + std::to_string(i);
    body += "{\"material_code\":\"" + code + "\",\"name\":\"六角螺栓 " +
            std::to_string(i) +
            "\",\"category_code\":\"STEEL\",\"unit_code\":\"U" +
            std::to_string(i % 20 + 1) + "\",\"unit\":\"个\",\"spec\":\"M8 x " +
            std::to_string(i % 90 + 10) + "\",\"manufacturer_model\":\"HX-" +
            std::to_string(i % 500) + "\"}";
  }
  return body + "]}";
}

std::string OpeningSheet() {
  std::string body = "{\"rows\":[";
  for (int i = 1; i <= kRows; ++i) {
    if (i > 1) body += ',';
    char code[16];
    std::snprintf(code, sizeof code, "BM%05d", i);
    body += "{\"material_code\":\"" + std::string(code) +
            "\",\"quantity\":" + std::to_string(i % 50 + 1) +
            (i % 4 == 0 ? ",\"warning_stock\":\"5\"" : "") + "}";
  }
  return body + "]}";
}

// Kilobytes of the process's peak resident memory; 0 when unknown.
long PeakKilobytes(int pid) {
  if (pid <= 0) return 0;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void Timed(const Settings& s, const char* what, const std::string& request,
           int expected_status) {
  bench::HttpClient client(s.http_port);
  auto start = Clock::now();
  int status = client.RoundTrip(request);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (status != expected_status) {
    Die(std::string(what) + ": status " + std::to_string(status) + ": " +
        client.last_body().substr(0, 300));
  }
  std::printf("%-34s %7.2f s  (%zu bytes sent, %zu answered)\n", what, seconds,
              request.size(), client.last_body().size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: import_bench HTTP_PORT TOKEN ORGANIZATION DB_PORT "
                 "DB_NAME [CONNECTIONS] [SECONDS] [ROUNDS] [SERVER_PID "
                 "DATABASE_PID]\n");
    return 2;
  }
  Settings s = bench::ReadSettings(argc, argv, 6);
  long idle = PeakKilobytes(s.server_pid);
  for (int round = 1; round <= s.rounds; ++round) {
    std::printf("round %d of %d, %d rows a sheet\n", round, s.rounds, kRows);
    Timed(s, "materials, dry run",
          Post(s, "/api/materials/import", MaterialSheet(round, true)), 200);
    const std::string sheet =
        Post(s, "/api/materials/import", MaterialSheet(round, false));
    Timed(s, "materials, import", sheet, 201);
    Timed(s, "materials, same sheet again", sheet, 201);
    Timed(s, "opening stock (20 receipts)",
          Post(s, "/api/inbound/opening", OpeningSheet()), 201);
  }
  if (s.server_pid > 0) {
    std::printf("server peak resident memory: %ld KiB before, %ld KiB after\n",
                idle, PeakKilobytes(s.server_pid));
  }
  return 0;
}
