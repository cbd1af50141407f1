#pragma once

// Engine-internal: one HTTP connection. It only does I/O; the router turns
// each request into an answer, on the worker pool unless the route is inline.
// Each phase (header, body, idle, write) has a deadline.

#include <array>
#include <atomic>
#include <boost/asio/buffer.hpp>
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
  void ReadIdle();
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
  // On the I/O thread: composes the answer and sends it.
  void WriteAnswer();
  // On the worker that ran the request. A worker sends an answer the socket
  // takes at once itself and, on a keep-alive connection, arms the wait for
  // the next request: the I/O thread is not woken for that request again.
  // What is left (a full socket, a file, closing, a pipelined request, a
  // WebSocket) goes to the I/O thread.
  void AnswerFromWorker();
  // Fills head_ and what follows it; answer_sent_ starts at zero.
  void ComposeAnswer();
  // The head and body bytes not yet sent.
  std::array<boost::asio::const_buffer, 2> UnsentAnswer() const;
  // Sends what the socket takes now, from whichever thread holds the
  // connection; true when that was all.
  bool SendNow();
  // False, with nothing changed, when the connection is not to idle.
  bool IdleFromWorker();
  // On the I/O thread: sends what is left of the composed answer.
  void SendAnswer();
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
  // Fails the operations pending on the socket, from the I/O thread while a
  // worker may hold the connection; their handlers close it.
  void ShutDown();
  void Close();

  // A phase's deadline is a stored time; missing it closes the connection,
  // which fails the pending operation. One timer looks at it at least every
  // check interval (the shortest phase timeout), so moving the deadline from
  // phase to phase, several times per request, costs no timer operation.
  // On the I/O thread.
  void SetDeadline(Clock::duration timeout);
  // From any thread that holds the connection, for a deadline at least the
  // check interval away.
  void StoreDeadline(Clock::time_point deadline);
  Clock::time_point Deadline() const;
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
  // The deadline's time since the clock's epoch: a worker may set it.
  std::atomic<Clock::rep> deadline_{
      Clock::time_point::max().time_since_epoch().count()};
  // When the pending check runs; max while none is pending.
  Clock::time_point check_due_ = Clock::time_point::max();
  // Read by shutdown and by the deadline check while a worker may hold
  // the connection.
  std::atomic<Phase> phase_{Phase::kAwaitingRequest};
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
  // The answer being written: head_, then answer_body_ or answer_file_.
  std::string head_;  // capacity is reused
  std::string_view answer_body_;
  const FileRange* answer_file_ = nullptr;
  uint64_t answer_sent_ = 0;  // of head_ and answer_body_
  uint64_t file_sent_ = 0;
};

}  // namespace http
