/*
 * Takes a client through the ticket handshake: an HTTP POST with the bearer token and organization
 * id yields a ticket, which then goes into the query of the /ws request. A refused ticket or
 * handshake is recorded as a non-fatal failure, so the caller still gets a value and the test runs
 * on.
 */
#include "ws_fixture.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <thread>

namespace wstest {

testsupport::HttpResponse RequestTicket(int port, const std::string& token,
                                        int64_t organization_id) {
  return testsupport::Request(
      port, "POST", "/api/auth/websocket-ticket",
      {{"Authorization", "Bearer " + token},
       {"X-Organization-ID", std::to_string(organization_id)}});
}

std::string Ticket(int port, const std::string& token,
                   int64_t organization_id) {
  testsupport::HttpResponse response =
      RequestTicket(port, token, organization_id);
  if (response.status != 200) {
    ADD_FAILURE() << "ticket: " << response.status << " " << response.body;
    return "";
  }
  // Both parse and at throw when a 200 body does not have this shape.
  return std::string(
      boost::json::parse(response.body).at("data").at("ticket").as_string());
}

std::unique_ptr<WsClient> Open(int port, const std::string& token,
                               int64_t organization_id, int receive_buffer) {
  auto client = std::make_unique<WsClient>();
  int status = client->Connect(
      port, "/ws?ticket=" + Ticket(port, token, organization_id),
      receive_buffer);
  EXPECT_EQ(status, 101);
  return client;
}

testsupport::HeaderList HandshakeHeaders() {
  return {{"Connection", "Upgrade"},
          {"Upgrade", "websocket"},
          {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
          {"Sec-WebSocket-Version", "13"}};
}

bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    // The condition is tested before the clock, so it runs at least once, and once more after a
    // sleep that passes the deadline.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace wstest
