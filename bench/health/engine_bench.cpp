// The HTTP engine alone, answering the health route as the server does, so
// the engine can be measured before (and apart from) the database.
//
//   engine_bench [port] [io_threads]    (port 0: any; prints the port)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "http/router.h"
#include "http/server.h"

int main(int argc, char** argv) {
  http::ServerOptions options;
  options.address = "127.0.0.1";
  options.port = argc > 1 ? uint16_t(std::atoi(argv[1])) : 0;
  if (argc > 2) options.io_threads = std::atoi(argv[2]);

  http::Router router;
  router.Handle("GET", "/api/health",
                [](http::Context& c) {
                  c.Respond(200, "application/json; charset=utf-8",
                            R"({"status":"ok"})");
                },
                {}, {.execution = http::Execution::kInline});

  http::Server server(router, options);
  if (auto listening = server.Listen(); !listening) {
    std::fprintf(stderr, "%s\n", listening.error().text().c_str());
    return 1;
  }
  std::fprintf(stderr, "engine_bench listening on 127.0.0.1:%u\n",
               unsigned(server.port()));
  server.Run();
}
