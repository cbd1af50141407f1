// The least any server could do for one of api_bench's GET requests: a
// thread per keep-alive connection that reads a request head, runs the
// statements the real server ran for that request (each prepared once per
// connection, as the direct client runs them) and sends a fixed answer.
// There is no parsing, authentication, JSON, logging or hand-off between
// threads. Measured by api_bench like the server, its rate against the
// direct client's is the highest ratio any server can reach in that
// benchmark on this machine, and its CPU per request the lowest.
//
//   floor_server PORT DB_PORT DB_NAME STATEMENTS_FILE
//
// Runs until it is killed.

#include <mysql.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

constexpr std::string_view kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
    "Content-Length: 2\r\n\r\n[]";

// Answers the connection's requests until the client closes it or an
// answer cannot be sent.
void AnswerRequests(int fd, bench::CapturedStatements& captured) {
  std::string pending;
  char chunk[8192];
  for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
    pending.append(chunk, size_t(n));
    // The benchmark's GET requests have no body.
    for (size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
      pending.erase(0, end + 4);
      captured.Run();
      if (::send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL) !=
          ssize_t(kAnswer.size())) {
        return;
      }
    }
  }
}

void Serve(int fd, const bench::Settings& s,
           const std::vector<std::string>& statements) {
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  {
    bench::CapturedStatements captured(s, statements);
    AnswerRequests(fd, captured);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: floor_server PORT DB_PORT DB_NAME STATEMENTS_FILE\n");
    return 2;
  }
  bench::Settings s;
  s.db_port = std::atoi(argv[2]);
  s.db_name = argv[3];
  const std::vector<std::string> statements = bench::ReadLines(argv[4]);
  if (statements.empty())
    bench::Die(std::string("no statements in ") + argv[4]);
  mysql_library_init(0, nullptr, nullptr);

  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
      ::listen(listener, 128)) {
    bench::Die("cannot listen on port " + std::string(argv[1]));
  }
  while (true) {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    std::thread(Serve, fd, s, statements).detach();
  }
}
