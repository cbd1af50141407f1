#pragma once

// Engine-internal: one HTTP connection. It only does I/O; the router turns
// each request into an answer, on the worker pool unless the route is inline.
// Each phase (header, body, idle, write) has a deadline.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/connection_limit.h"
#include "http/context.h"
#include "http/engine.h"
#include "http/router.h"

namespace http {

class Session : public std::enable_shared_from_this<Session> {
 public:
  // Bound to its io_context's executor rather than a type-erased one: every
  // operation of a connection runs there, and the erasure costs per call.
  using Socket =
      boost::asio::basic_stream_socket<boost::asio::ip::tcp,
                                       boost::asio::io_context::executor_type>;

  // `slot` counts the connection until it ends.
  Session(Socket socket, const Engine& engine, ConnectionLimit::Slot slot);
  ~Session();
  // Call on the socket's executor.
  void Start();
  // The connection is beyond the bound: answers the engine's busy answer
  // without reading a request, then closes. Call on the socket's executor.
  void StartRefused();
  // Shutdown has begun: a connection waiting for its next request closes
  // now; one with a request in hand closes after answering it. Call on the
  // socket's executor.
  void Drain();
  Socket::executor_type executor() { return socket_.get_executor(); }

 private:
  using RequestParser =
      boost::beast::http::request_parser<boost::beast::http::string_body>;
  using Clock = std::chrono::steady_clock;

  // Where the connection is, for shutdown: only one that waits for a
  // request may be closed without losing an answer.
  enum class Phase { kAwaitingRequest, kServing };

  void AwaitRequest(bool first);
  void ReadHeader();
  void OnHeader(boost::beast::error_code error);
  void ReadBody();
  void OnRequest(boost::beast::error_code error);
  void OnReadFailure(boost::beast::error_code error);
  void Dispatch();
  void Process();
  // Answers 503 with the engine's busy answer; `cause` goes to the log.
  void RespondBusy(std::string_view cause);
  void RecordRequest(int status);
  void WriteAnswer();
  // Streams the answer's file after its head, straight from the page cache.
  void SendFile();
  void OnWritten(boost::beast::error_code error);
  // Answers a request the engine cannot take (malformed, too large) with
  // the static `body`, then closes the connection.
  void Refuse(unsigned status, std::string_view body,
              std::string_view content_type = "text/plain; charset=utf-8");
  // Ends the connection after a refusal without losing the answer: closing
  // with unread request bytes would reset the connection.
  void LingerAndClose();
  void DiscardInput();
  void Close();

  // A phase's deadline is a stored time; missing it closes the connection,
  // which fails the pending operation. One timer looks at it at least every
  // check interval (the shortest phase timeout), so moving the deadline from
  // phase to phase, several times per request, costs no timer operation.
  void SetDeadline(Clock::duration timeout);
  void ClearDeadline();
  // Ends the checks for good: the connection is closed or handed over.
  void StopDeadline();
  void ArmDeadlineCheck(Clock::time_point at);
  void OnDeadlineCheck(boost::beast::error_code error);
  Clock::duration DeadlineCheckInterval() const;
  // `timeout` plus the time `bytes` take at the minimum transfer rate.
  Clock::duration TransferTimeout(Clock::duration timeout,
                                  uint64_t bytes) const;

  // Declared first, so it is given back only once the socket is closed.
  ConnectionLimit::Slot slot_;
  Socket socket_;
  const Engine& engine_;
  boost::asio::basic_waitable_timer<Clock, boost::asio::wait_traits<Clock>,
                                    boost::asio::io_context::executor_type>
      deadline_check_;
  Clock::time_point deadline_ = Clock::time_point::max();
  // When the pending check runs; max while none is pending.
  Clock::time_point check_due_ = Clock::time_point::max();
  Phase phase_ = Phase::kAwaitingRequest;
  std::string peer_ip_;
  boost::beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;

  // The request in progress and what answers it.
  std::optional<Context> context_;
  Router::Match match_;
  Clock::time_point started_;
  bool head_only_ = false;  // a HEAD request: the answer has no body
  bool keep_alive_ = false;
  unsigned version_ = 11;
  bool failed_ = false;  // a handler threw; the answer is an empty 500
  std::string head_;     // of the answer being written; capacity is reused
  uint64_t file_sent_ = 0;
};

}  // namespace http
