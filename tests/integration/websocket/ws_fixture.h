#pragma once

// Steps the WebSocket suites share: asking for a ticket and opening a
// connection with it, against a server on a loopback port.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http_client.h"
#include "ws_client.h"

namespace wstest {

testsupport::HttpResponse RequestTicket(int port, const std::string& token,
                                        int64_t organization_id);
// The ticket text of a successful request; fails the test otherwise.
std::string Ticket(int port, const std::string& token, int64_t organization_id);

// A connection opened with a fresh ticket; fails the test unless the
// handshake succeeds.
std::unique_ptr<WsClient> Open(int port, const std::string& token,
                               int64_t organization_id, int receive_buffer = 0);

// The headers of a WebSocket handshake, for plain HTTP requests to /ws.
testsupport::HeaderList HandshakeHeaders();

// Polls `condition` until it holds or `timeout` passes.
bool Eventually(
    const std::function<bool()>& condition,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace wstest
