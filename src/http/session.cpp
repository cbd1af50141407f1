#include "http/session.h"

#include <fmt/format.h>
#include <malloc.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "http/file_range.h"
#include "http/http_date.h"
#include "http/recovery.h"
#include "http/request_target.h"
#include "http/response_head.h"
#include "http/websocket_session.h"
#include "util/strings.h"
#include "util/unavailable.h"

namespace http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using boost::asio::ip::tcp;

constexpr std::string_view kBadRequest = "400 Bad Request";
constexpr uint32_t kHeaderLimit = 64 * 1024;
constexpr auto kLingerTime = std::chrono::seconds(1);
// Per sendfile call, so one large file does not keep the thread from its
// other connections for long.
constexpr uint64_t kSendFileChunk = 1024 * 1024;
// Answers at least this large make the worker return freed memory to the
// system afterwards; a few milliseconds beside the time such answers take.
constexpr size_t kReturnMemoryAfter = 4 * 1024 * 1024;

// The Date header, formatted once per second per thread.
std::string_view CurrentHttpDate() {
  thread_local std::time_t cached_second = -1;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != cached_second) {
    text = FormatHttpDate(now);
    cached_second = now;
  }
  return text;
}

std::string PeerAddress(const Session::Socket& socket) {
  beast::error_code error;
  tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return "";
  asio::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6())
        .to_string();
  }
  return address.to_string();
}

bool StatusHasBody(unsigned status) {
  return status >= 200 && status != 204 && status != 304;
}

bool ExpectsContinue(const bhttp::request<bhttp::string_body>& request) {
  return util::EqualsIgnoreCase(request[bhttp::field::expect], "100-continue");
}

}  // namespace

Session::Session(Socket socket, const Engine& engine,
                 ConnectionLimit::Slot slot)
    : slot_(std::move(slot)),
      socket_(std::move(socket)),
      engine_(engine),
      deadline_check_(socket_.get_executor()) {}

Session::~Session() { engine_.sessions.Remove(this); }

void Session::Start() {
  engine_.sessions.Add(this);
  peer_ip_ = PeerAddress(socket_);
  beast::error_code ignored;
  socket_.set_option(tcp::no_delay(true), ignored);
  AwaitRequest(/*first=*/true);
}

void Session::StartRefused() {
  engine_.sessions.Add(this);
  const ServerOptions::Answer& busy = engine_.options.busy_answer;
  Refuse(503, busy.body, busy.content_type);
}

void Session::Drain() {
  if (phase_.load() == Phase::kAwaitingRequest) ShutDown();
}

void Session::AwaitRequest(bool first) {
  phase_.store(Phase::kAwaitingRequest);
  if (engine_.draining.load()) return Close();
  // A new connection and a pipelined request go straight to the header;
  // otherwise the connection idles until the client writes again.
  if (first || buffer_.size() > 0) return ReadHeader();
  SetDeadline(engine_.options.idle_timeout);
  ReadIdle();
}

void Session::ReadIdle() {
  // A read into the buffer the header is parsed from, not a wait for
  // readability: Asio re-arms epoll with a system call for every wait,
  // while a read first tries the socket and then only queues.
  socket_.async_read_some(
      buffer_.prepare(beast::read_size(buffer_, kHeaderLimit)),
      [self = shared_from_this()](beast::error_code error, size_t received) {
        if (error) return self->Close();
        self->buffer_.commit(received);
        self->ReadHeader();
      });
}

void Session::ReadHeader() {
  SetDeadline(engine_.options.header_timeout);
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(engine_.largest_body_limit);
  bhttp::async_read_header(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code error, size_t) {
        self->OnHeader(error);
      });
}

void Session::OnHeader(beast::error_code error) {
  if (error) return OnReadFailure(error);
  phase_.store(Phase::kServing);
  const auto& request = parser_->get();
  std::optional<RequestTarget> target = ParseRequestTarget(request.target());
  if (!target) return Refuse(400, kBadRequest);

  started_ = Clock::now();
  head_only_ = request.method() == bhttp::verb::head;
  keep_alive_ = request.keep_alive();
  version_ = request.version();
  std::string client_ip =
      ResolveClientAddress(peer_ip_, request["X-Forwarded-For"],
                           request["X-Real-IP"], engine_.trusted_proxies);
  Context& context = context_.emplace();
  context.SetRequest(std::string(request.method_string()),
                     std::string(request.target()), std::move(target->path), "",
                     std::move(client_ip));
  if (!target->query.empty()) context.SetQuery(ParseQuery(target->query));
  for (const auto& field : request) {
    context.AddRequestHeader(std::string(field.name_string()),
                             std::string(field.value()));
  }
  engine_.router.Find(context.method(), context.path(), match_);

  // The route is known now, so its own limit applies before any body byte
  // is read: a declared length at once, a chunked body as it arrives.
  uint64_t limit =
      engine_.router.BodyLimitOf(match_, engine_.options.body_limit);
  boost::optional<uint64_t> length = parser_->content_length();
  if (length && *length > limit) {
    return Refuse(413, "413 Request Entity Too Large");
  }
  if (parser_->is_done()) return OnRequest({});
  parser_->body_limit(limit);
  SetDeadline(
      TransferTimeout(engine_.options.body_timeout, length.value_or(limit)));
  if (!ExpectsContinue(request)) return ReadBody();
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  asio::async_write(
      socket_, asio::buffer(kContinue),
      [self = shared_from_this()](beast::error_code error, size_t) {
        if (error) return self->Close();
        self->ReadBody();
      });
}

void Session::ReadBody() {
  bhttp::async_read(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](beast::error_code error, size_t) {
        self->OnRequest(error);
      });
}

void Session::OnReadFailure(beast::error_code error) {
  if (!socket_.is_open()) return;  // closed on a deadline or by shutdown
  if (error == bhttp::error::header_limit) {
    return Refuse(431, "431 Request Header Fields Too Large");
  }
  if (error == bhttp::error::body_limit) {
    return Refuse(413, "413 Request Entity Too Large");
  }
  if (error.category() ==
          bhttp::make_error_code(bhttp::error::bad_target).category() &&
      error != bhttp::error::end_of_stream &&
      error != bhttp::error::partial_message) {
    return Refuse(400, kBadRequest);
  }
  Close();
}

void Session::OnRequest(beast::error_code error) {
  if (error) return OnReadFailure(error);
  ClearDeadline();
  context_->SetBody(std::move(parser_->get().body()));
  parser_.reset();
  Dispatch();
}

void Session::Dispatch() {
  if (engine_.router.ExecutionOf(match_) == Execution::kInline) {
    Process();
    return WriteAnswer();
  }
  Clock::time_point queued = Clock::now();
  bool posted = engine_.workers.TryPost([self = shared_from_this(), queued] {
    if (Clock::now() - queued > self->engine_.options.queue_timeout) {
      self->RespondBusy("request waited too long for a worker");
    } else {
      self->Process();
    }
    // What built a large answer (rows, records) is freed by now, and glibc
    // keeps freed memory in its arenas unless asked to give it back.
    if (self->context_->response_body().size() >= kReturnMemoryAfter) {
      malloc_trim(0);
    }
    self->AnswerFromWorker();
  });
  if (!posted) {
    RespondBusy("worker queue full");
    WriteAnswer();
  }
}

void Session::Process() {
  Context& context = *context_;
  std::exception_ptr failure;
  try {
    engine_.router.Serve(match_, context);
    if (context.responded() &&
        (context.status() < 100 || context.status() > 999)) {
      throw std::invalid_argument(
          fmt::format("answer status {} out of range", context.status()));
    }
  } catch (const util::Unavailable& unavailable) {
    return RespondBusy(unavailable.what());
  } catch (...) {
    failure = std::current_exception();
  }
  failed_ = failure != nullptr;
  if (failed_) LogRecoveredFailure(context.method(), context.path(), failure);
  // An accepted WebSocket is logged once its handshake has an outcome.
  if (!failed_ && context.websocket()) return;
  RecordRequest(failed_ ? 500 : context.responded() ? context.status() : 200);
}

void Session::RespondBusy(std::string_view cause) {
  Context& context = *context_;
  engine_.overload_log.Log(fmt::format(
      "http: 503 for {} {}: {}", context.method(), context.path(), cause));
  const ServerOptions::Answer& busy = engine_.options.busy_answer;
  context.Respond(503, busy.content_type, busy.body);
  failed_ = false;
  RecordRequest(503);
}

void Session::RecordRequest(int status) {
  const Context& context = *context_;
  engine_.request_log.Record({std::chrono::system_clock::now(), status,
                              Clock::now() - started_, context.client_ip(),
                              context.method(), context.path()});
}

void Session::WriteAnswer() {
  if (!failed_ && context_->websocket()) {
    StopDeadline();  // the connection leaves this session
    StartWebSocket(std::move(socket_), std::move(slot_), std::move(*context_),
                   version_, started_, engine_.request_log);
    context_.reset();
    return;
  }
  ComposeAnswer();
  // Most answers fit the socket at once; only the rest needs a write.
  if (SendNow()) return OnWritten({});
  SendAnswer();
}

void Session::AnswerFromWorker() {
  if (!failed_ && context_->websocket()) {
    asio::post(socket_.get_executor(),
               [self = shared_from_this()] { self->WriteAnswer(); });
    return;
  }
  ComposeAnswer();
  bool all_sent = SendNow();
  if (all_sent && IdleFromWorker()) return;
  asio::post(socket_.get_executor(), [self = shared_from_this(), all_sent] {
    if (all_sent) return self->OnWritten({});
    self->SendAnswer();
  });
}

void Session::ComposeAnswer() {
  const Context& context = *context_;
  if (engine_.draining.load()) keep_alive_ = false;
  ResponseHead head{.version = version_,
                    .status = 500,
                    .keep_alive = keep_alive_,
                    .date = CurrentHttpDate()};
  const FileRange* file = nullptr;
  std::string_view text;
  if (!failed_) {
    head.status = context.responded() ? unsigned(context.status()) : 200;
    head.content_type = context.response_content_type();
    head.headers = &context.response_headers();
    file = context.response_file().get();
    text = context.response_body();
  }
  bool has_body = StatusHasBody(head.status);
  if (has_body) head.content_length = file ? file->length() : text.size();
  SerializeResponseHead(head, head_);
  bool sends_body = has_body && !head_only_;
  answer_body_ = sends_body && file == nullptr ? text : std::string_view();
  answer_file_ = sends_body ? file : nullptr;
  answer_sent_ = 0;
}

std::array<asio::const_buffer, 2> Session::UnsentAnswer() const {
  std::array<asio::const_buffer, 2> buffers = {asio::buffer(head_),
                                               asio::buffer(answer_body_)};
  uint64_t skip = answer_sent_;
  for (asio::const_buffer& buffer : buffers) {
    size_t skipped = size_t(std::min<uint64_t>(skip, buffer.size()));
    buffer += skipped;
    skip -= skipped;
  }
  return buffers;
}

bool Session::SendNow() {
  if (answer_file_ != nullptr) return false;
  std::array<asio::const_buffer, 2> unsent = UnsentAnswer();
  std::array<iovec, 2> parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    parts[i] = {const_cast<void*>(unsent[i].data()), unsent[i].size()};
  }
  msghdr message{};
  message.msg_iov = parts.data();
  message.msg_iovlen = parts.size();
  ssize_t sent;
  do {
    sent = ::sendmsg(socket_.native_handle(), &message,
                     MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  // A full socket or a failure is left to the I/O thread's asynchronous
  // write, which waits for room or closes.
  if (sent <= 0) return false;
  answer_sent_ += uint64_t(sent);
  return uint64_t(sent) == asio::buffer_size(unsent);
}

bool Session::IdleFromWorker() {
  // Closing, or a pipelined request already read, is the I/O thread's.
  if (!keep_alive_ || buffer_.size() > 0) return false;
  // Before the draining flag is read: shutdown sets that flag before it
  // drains, so either this sees it or the drain sees this phase.
  phase_.store(Phase::kAwaitingRequest);
  if (engine_.draining.load()) return false;
  context_.reset();
  failed_ = false;
  // No timer is touched here: the pending check comes within the check
  // interval, which is no longer than the idle timeout.
  StoreDeadline(Clock::now() + engine_.options.idle_timeout);
  ReadIdle();
  return true;
}

void Session::SendAnswer() {
  std::array<asio::const_buffer, 2> unsent = UnsentAnswer();
  uint64_t size = asio::buffer_size(unsent) +
                  (answer_file_ != nullptr ? answer_file_->length() : 0);
  SetDeadline(TransferTimeout(engine_.options.write_timeout, size));
  if (answer_file_ != nullptr) {
    file_sent_ = 0;
    asio::async_write(
        socket_, unsent[0],
        [self = shared_from_this()](beast::error_code error, size_t) {
          if (error) return self->Close();
          self->SendFile();
        });
    return;
  }
  asio::async_write(
      socket_, unsent,
      [self = shared_from_this()](beast::error_code error, size_t) {
        self->OnWritten(error);
      });
}

void Session::SendFile() {
  const FileRange& file = *answer_file_;
  while (file_sent_ < file.length()) {
    off_t offset = off_t(file.offset() + file_sent_);
    size_t wanted =
        size_t(std::min<uint64_t>(file.length() - file_sent_, kSendFileChunk));
    ssize_t sent =
        ::sendfile(socket_.native_handle(), file.fd(), &offset, wanted);
    if (sent > 0) {
      file_sent_ += uint64_t(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && errno == EAGAIN) {
      socket_.async_wait(tcp::socket::wait_write,
                         [self = shared_from_this()](beast::error_code error) {
                           if (error) return self->Close();
                           self->SendFile();
                         });
      return;
    } else {
      // The file shrank or cannot be read: the promised length cannot be
      // kept, so the connection must end.
      return Close();
    }
  }
  OnWritten({});
}

void Session::OnWritten(beast::error_code error) {
  ClearDeadline();
  context_.reset();
  failed_ = false;
  if (error) return Close();
  if (!keep_alive_) {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    return Close();
  }
  AwaitRequest(/*first=*/false);
}

void Session::Refuse(unsigned status, std::string_view body,
                     std::string_view content_type) {
  phase_.store(Phase::kServing);
  SerializeResponseHead({.version = 11,
                         .status = status,
                         .keep_alive = false,
                         .date = CurrentHttpDate(),
                         .content_type = content_type,
                         .content_length = body.size()},
                        head_);
  SetDeadline(engine_.options.write_timeout);
  std::array<asio::const_buffer, 2> buffers = {asio::buffer(head_),
                                               asio::buffer(body)};
  asio::async_write(
      socket_, buffers,
      [self = shared_from_this()](beast::error_code error, size_t) {
        if (error) return self->Close();
        self->LingerAndClose();
      });
}

void Session::LingerAndClose() {
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  SetDeadline(kLingerTime);
  DiscardInput();
}

void Session::DiscardInput() {
  buffer_.clear();
  socket_.async_read_some(
      buffer_.prepare(16 * 1024),
      [self = shared_from_this()](beast::error_code error, size_t) {
        if (error) return self->Close();
        self->DiscardInput();
      });
}

void Session::SetDeadline(Clock::duration timeout) {
  Clock::time_point now = Clock::now();
  Clock::time_point deadline = now + timeout;
  StoreDeadline(deadline);
  // Only a deadline shorter than the check interval (lingering after a
  // refusal), or the first one, comes before the pending check.
  if (deadline < check_due_) {
    ArmDeadlineCheck(std::min(deadline, now + DeadlineCheckInterval()));
  }
}

void Session::StoreDeadline(Clock::time_point deadline) {
  deadline_.store(deadline.time_since_epoch().count(),
                  std::memory_order_release);
}

Session::Clock::time_point Session::Deadline() const {
  return Clock::time_point(
      Clock::duration(deadline_.load(std::memory_order_acquire)));
}

void Session::ClearDeadline() { StoreDeadline(Clock::time_point::max()); }

void Session::StopDeadline() {
  ClearDeadline();
  check_due_ = Clock::time_point::max();
  deadline_check_.cancel();
}

void Session::ArmDeadlineCheck(Clock::time_point at) {
  check_due_ = at;
  deadline_check_.expires_at(at);
  deadline_check_.async_wait(
      [self = shared_from_this()](beast::error_code error) {
        self->OnDeadlineCheck(error);
      });
}

void Session::OnDeadlineCheck(beast::error_code error) {
  if (error == asio::error::operation_aborted) return;  // re-armed or stopped
  check_due_ = Clock::time_point::max();
  if (!socket_.is_open()) return;
  Clock::time_point now = Clock::now();
  Clock::time_point deadline = Deadline();
  // The check continues while the connection is open, so a worker can
  // set a deadline without touching the timer.
  if (deadline > now) {
    return ArmDeadlineCheck(std::min(deadline, now + DeadlineCheckInterval()));
  }
  // Waiting for a request, the connection may still be a worker's, which
  // arms that wait: shutting the socket down fails the wait wherever it was
  // armed, and its handler closes. In every other phase a deadline is only
  // set on this thread.
  if (phase_.load() != Phase::kAwaitingRequest) return Close();
  ShutDown();
  ArmDeadlineCheck(now + DeadlineCheckInterval());
}

Session::Clock::duration Session::DeadlineCheckInterval() const {
  const ServerOptions& options = engine_.options;
  return std::min({options.header_timeout, options.body_timeout,
                   options.idle_timeout, options.write_timeout});
}

Session::Clock::duration Session::TransferTimeout(Clock::duration timeout,
                                                  uint64_t bytes) const {
  uint64_t rate = std::max<uint64_t>(engine_.options.min_transfer_rate, 1);
  return timeout + std::chrono::milliseconds(bytes * 1000 / rate);
}

void Session::ShutDown() {
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
}

void Session::Close() {
  StopDeadline();
  beast::error_code ignored;
  socket_.close(ignored);
}

}  // namespace http
