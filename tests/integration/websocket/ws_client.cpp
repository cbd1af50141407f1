#include "ws_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/error.hpp>
#include <utility>

namespace wstest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;

WsClient::WsClient() : ws_(io_) {}

WsClient::~WsClient() {
  asio::post(io_, [this] {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  });
  if (reader_.joinable()) {
    reader_.join();
  } else {
    io_.run();
  }
}

int WsClient::Connect(int port, const std::string& target, int receive_buffer) {
  tcp::socket& socket = beast::get_lowest_layer(ws_).socket();
  socket.open(tcp::v4());
  if (receive_buffer > 0) {
    socket.set_option(asio::socket_base::receive_buffer_size(receive_buffer));
  }
  socket.connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), uint16_t(port)));
  websocket::response_type response;
  beast::error_code error;
  ws_.handshake(response, "127.0.0.1:" + std::to_string(port), target, error);
  return int(response.result_int());
}

void WsClient::StartReading() {
  asio::post(io_, [this] { ReadLoop(); });
  reader_ = std::thread([this] { io_.run(); });
}

void WsClient::ReadLoop() {
  ws_.async_read(buffer_, [this](beast::error_code error, size_t) {
    if (error == websocket::error::closed) {
      Push({Frame::Kind::kClose,
            std::string(ws_.reason().reason.data(), ws_.reason().reason.size()),
            int(ws_.reason().code)});
      return;
    }
    if (error) {
      Push({Frame::Kind::kEnd, error.message()});
      return;
    }
    Push({ws_.got_text() ? Frame::Kind::kText : Frame::Kind::kBinary,
          beast::buffers_to_string(buffer_.data())});
    buffer_.clear();
    ReadLoop();
  });
}

void WsClient::Push(Frame frame) {
  {
    std::lock_guard lock(mutex_);
    frames_.push_back(std::move(frame));
  }
  arrived_.notify_all();
}

std::optional<Frame> WsClient::Next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_for(lock, timeout, [this] { return !frames_.empty(); })) {
    return std::nullopt;
  }
  Frame frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

void WsClient::Send(const std::string& message, bool binary) {
  ws_.binary(binary);
  beast::error_code ignored;
  ws_.write(asio::buffer(message), ignored);
}

int WsClient::Close(int code, const std::string& reason) {
  websocket::close_reason ours{uint16_t(code)};
  ours.reason = reason;
  beast::error_code error;
  ws_.close(ours, error);
  if (error) return -1;
  return int(ws_.reason().code);
}

}  // namespace wstest
