/*
 * Runs a Beast WebSocket stream whose handshake, sends and close are blocking calls on the test's
 * thread, while reading, once started, moves to one background thread. That thread turns each
 * message, close frame or failure into a Frame and queues it under a mutex, where Next waits for
 * it. Connect must come first, and StartReading may run only once, since assigning over a joinable
 * std::thread terminates the program.
 */
#include "ws_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace wstest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;

struct WsClient::Connection {
  void ReadLoop();
  void Push(Frame frame);

  // Declared before the stream so that it is destroyed after it; the stream refers to this
  // context.
  asio::io_context io;
  websocket::stream<beast::tcp_stream> ws{io};
  beast::flat_buffer buffer;
  std::thread reader;

  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Frame> frames;
};

WsClient::WsClient() : connection_(std::make_unique<Connection>()) {}

WsClient::~WsClient() {
  Connection& c = *connection_;
  // Posted so that the close runs on the reader's thread, where a pending read may be using the
  // socket; that read then fails and the loop ends. Without a reader, run() below does the close
  // here.
  asio::post(c.io, [&c] {
    beast::error_code ignored;
    beast::get_lowest_layer(c.ws).socket().close(ignored);
  });
  if (c.reader.joinable()) {
    c.reader.join();
  } else {
    c.io.run();
  }
}

int WsClient::Connect(int port, const std::string& target, int receive_buffer) {
  auto& ws = connection_->ws;
  tcp::socket& socket = beast::get_lowest_layer(ws).socket();
  socket.open(tcp::v4());
  // Set between open and connect, because TCP settles its window scaling while connecting.
  if (receive_buffer > 0) {
    socket.set_option(asio::socket_base::receive_buffer_size(receive_buffer));
  }
  socket.connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), uint16_t(port)));
  websocket::response_type response;
  beast::error_code error;
  ws.handshake(response, "127.0.0.1:" + std::to_string(port), target, error);
  return int(response.result_int());
}

void WsClient::StartReading() {
  Connection& c = *connection_;
  // Queued before the thread starts, or run() would find no work and return at once.
  asio::post(c.io, [&c] { c.ReadLoop(); });
  c.reader = std::thread([&c] { c.io.run(); });
}

void WsClient::Connection::ReadLoop() {
  ws.async_read(buffer, [this](beast::error_code error, size_t) {
    if (error == websocket::error::closed) {
      Push({Frame::Kind::kClose,
            std::string(ws.reason().reason.data(), ws.reason().reason.size()),
            int(ws.reason().code)});
      return;
    }
    if (error) {
      Push({Frame::Kind::kEnd, error.message()});
      return;
    }
    Push({ws.got_text() ? Frame::Kind::kText : Frame::Kind::kBinary,
          beast::buffers_to_string(buffer.data())});
    // async_read appends, so without this a message "a" followed by "b" would arrive as "ab".
    buffer.clear();
    ReadLoop();
  });
}

void WsClient::Connection::Push(Frame frame) {
  {
    std::lock_guard lock(mutex);
    frames.push_back(std::move(frame));
  }
  arrived.notify_all();
}

std::optional<Frame> WsClient::Next(std::chrono::milliseconds timeout) {
  Connection& c = *connection_;
  std::unique_lock lock(c.mutex);
  // The predicate covers spurious wakeups and frames queued before the wait.
  if (!c.arrived.wait_for(lock, timeout, [&c] { return !c.frames.empty(); })) {
    return std::nullopt;
  }
  Frame frame = std::move(c.frames.front());
  c.frames.pop_front();
  return frame;
}

void WsClient::Send(const std::string& message, bool binary) {
  auto& ws = connection_->ws;
  ws.binary(binary);
  beast::error_code ignored;
  ws.write(asio::buffer(message), ignored);
}

int WsClient::Close(int code, const std::string& reason) {
  auto& ws = connection_->ws;
  websocket::close_reason ours{uint16_t(code)};
  ours.reason = reason;
  beast::error_code error;
  // Blocks until the server's close frame is read, dropping messages that come before it.
  ws.close(ours, error);
  if (error) return -1;
  return int(ws.reason().code);
}

}  // namespace wstest
