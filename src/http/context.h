#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "http/websocket_client.h"

namespace http {

class FileRange;
class WebSocketHub;

// A value that middleware leaves for later middleware and handlers.
using ContextValue =
    std::variant<int64_t, std::string, std::vector<std::string>>;

// One request and its answer, as seen by middleware and handlers. It carries
// no HTTP library types, so code above the engine compiles without them.
class Context {
 public:
  struct Header {
    std::string name;
    std::string value;
  };

  // --- request -----------------------------------------------------------
  const std::string& method() const { return method_; }
  // Decoded URL path, without the query.
  const std::string& path() const { return path_; }
  // Raw request target as received (path and query, still encoded).
  const std::string& target() const { return target_; }
  const std::string& body() const { return body_; }
  // Address of the client: the peer, or what a trusted proxy reported.
  const std::string& client_ip() const { return client_ip_; }

  // Decoded text of the path parameter `name`; empty when there is none.
  std::string_view Param(std::string_view name) const;
  // First value of a query parameter, decoded ("+" is a space); nullopt when
  // the key is absent.
  std::optional<std::string> Query(std::string_view key) const;
  // Header value with surrounding white space removed, empty when absent.
  // Names compare case-insensitively.
  std::string_view RequestHeader(std::string_view name) const;
  // Every request header as received, in order.
  const std::vector<Header>& request_headers() const {
    return request_headers_;
  }

  // --- values set by middleware -------------------------------------------
  void Set(std::string key, ContextValue value);
  const ContextValue* Get(std::string_view key) const;

  // --- answer -------------------------------------------------------------
  void Respond(int status, std::string_view content_type, std::string body);
  void SetResponseHeader(std::string name, std::string value);
  bool responded() const { return status_ != 0; }
  int status() const { return status_; }
  const std::string& response_body() const { return response_body_; }
  const std::string& response_content_type() const {
    return response_content_type_;
  }
  const std::vector<Header>& response_headers() const {
    return response_headers_;
  }
  // Answers with part of an open file; the engine streams it. Replaces any
  // text body.
  void RespondFile(int status, std::string_view content_type,
                   std::shared_ptr<const FileRange> file);
  // The file answer, or null when the answer is text.
  const std::shared_ptr<const FileRange>& response_file() const {
    return response_file_;
  }

  // --- WebSocket upgrade
  // ------------------------------------------------------ Takes the request as
  // a WebSocket handshake: once the chain returns, the engine answers 101 and
  // hands the connection to `hub` (which must outlive it) as `client`. A
  // request that is no valid handshake gets the WebSocket layer's own 400 or
  // 426 instead. A later Respond replaces the upgrade.
  void AcceptWebSocket(WebSocketHub& hub, WebSocketClient client);
  struct WebSocketAcceptance {
    WebSocketHub* hub;
    WebSocketClient client;
  };
  const std::optional<WebSocketAcceptance>& websocket() const {
    return websocket_;
  }

  // --- hand-over to the not-found fallback --------------------------------
  // A route that matched but has nothing to serve (a static prefix without
  // the file) declines; the request then goes to the not-found fallback,
  // whose default answer for it is 404 with an empty body.
  void Decline() { declined_ = true; }
  bool declined() const { return declined_; }

  // --- filled by the engine -------------------------------------------------
  void SetRequest(std::string method, std::string target, std::string path,
                  std::string body, std::string client_ip);
  // The body, once read: the request is set up from its header first.
  void SetBody(std::string body) { body_ = std::move(body); }
  void SetQuery(std::vector<std::pair<std::string, std::string>> query);
  void AddRequestHeader(std::string name, std::string value);
  void SetParams(std::vector<std::pair<std::string, std::string>> params);

 private:
  std::string method_;
  std::string target_;
  std::string path_;
  std::string body_;
  std::string client_ip_;
  std::vector<std::pair<std::string, std::string>> query_;
  std::vector<Header> request_headers_;
  std::vector<std::pair<std::string, std::string>> params_;
  std::vector<std::pair<std::string, ContextValue>> values_;

  int status_ = 0;
  std::string response_content_type_;
  std::string response_body_;
  std::vector<Header> response_headers_;
  std::shared_ptr<const FileRange> response_file_;
  std::optional<WebSocketAcceptance> websocket_;
  bool declined_ = false;
};

// A route handler: answers through the context.
using Handler = std::function<void(Context&)>;
// Calls the rest of the chain.
using Next = std::function<void()>;
// Either answers (and does not call `next`) or calls `next` to pass on.
// The name is how the route table lists it (Router::Routes); a plain
// function makes an unnamed one.
class Middleware {
 public:
  using Filter = std::function<void(Context&, const Next& next)>;

  Middleware(std::string name, Filter filter)
      : name_(std::move(name)), filter_(std::move(filter)) {}
  template <typename F>
  requires(!std::same_as<std::remove_cvref_t<F>, Middleware> &&
           std::is_invocable_v<F&, Context&, const Next&>) Middleware(F filter)
      : filter_(std::move(filter)) {}

  void operator()(Context& c, const Next& next) const { filter_(c, next); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  Filter filter_;
};

}  // namespace http
