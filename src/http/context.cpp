/*
 * Holds one request while middleware and handlers run, and gathers their answer. Lookups scan
 * small vectors from the front and return the first match. Text, file and WebSocket answers
 * exclude one another: setting one clears the other two, so the last call wins, while response
 * headers stay. A non-zero status is what marks the request as answered.
 */
#include "http/context.h"

#include "util/strings.h"

namespace http {

// The view points into params_, so a later SetParams invalidates it. A parameter with an empty
// value looks the same as an absent one.
std::string_view Context::Param(std::string_view name) const {
  for (const auto& [key, value] : params_) {
    if (key == name) return value;
  }
  return {};
}

std::optional<std::string> Context::Query(std::string_view key) const {
  for (const auto& [name, value] : query_) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::string_view Context::RequestHeader(std::string_view name) const {
  for (const Header& header : request_headers_) {
    if (util::EqualsIgnoreCase(header.name, name))
      return util::TrimBlanks(header.value);
  }
  return {};
}

// Overwrites in place, so a key is stored once.
void Context::Set(std::string key, ContextValue value) {
  for (auto& [name, stored] : values_) {
    if (name == key) {
      stored = std::move(value);
      return;
    }
  }
  // Growth may move the stored values: a pointer from Get must not be kept across a Set that adds
  // a key.
  values_.emplace_back(std::move(key), std::move(value));
}

const ContextValue* Context::Get(std::string_view key) const {
  for (const auto& [name, value] : values_) {
    if (name == key) return &value;
  }
  return nullptr;
}

void Context::Respond(int status, std::string_view content_type,
                      std::string body) {
  status_ = status;
  response_content_type_ = content_type;
  response_body_ = std::move(body);
  response_file_.reset();
  websocket_.reset();
}

void Context::RespondFile(int status, std::string_view content_type,
                          std::shared_ptr<const FileRange> file) {
  status_ = status;
  response_content_type_ = content_type;
  response_body_.clear();
  response_file_ = std::move(file);
  websocket_.reset();
}

void Context::AcceptWebSocket(WebSocketHub& hub, WebSocketClient client) {
  status_ = 101;
  response_content_type_.clear();
  response_body_.clear();
  response_file_.reset();
  websocket_.emplace(WebSocketAcceptance{&hub, std::move(client)});
}

// Keeps one value per name, whatever its case; a replaced header keeps its position and first
// spelling.
void Context::SetResponseHeader(std::string name, std::string value) {
  for (Header& header : response_headers_) {
    if (util::EqualsIgnoreCase(header.name, name)) {
      header.value = std::move(value);
      return;
    }
  }
  response_headers_.push_back({std::move(name), std::move(value)});
}

void Context::SetRequest(std::string method, std::string target,
                         std::string path, std::string body,
                         std::string client_ip) {
  method_ = std::move(method);
  target_ = std::move(target);
  path_ = std::move(path);
  body_ = std::move(body);
  client_ip_ = std::move(client_ip);
}

void Context::SetQuery(std::vector<std::pair<std::string, std::string>> query) {
  query_ = std::move(query);
}

void Context::AddRequestHeader(std::string name, std::string value) {
  // Enough for what clients send, so the list does not grow step by step.
  if (request_headers_.empty()) request_headers_.reserve(16);
  // Repeated names are all kept here, and RequestHeader then finds the first.
  request_headers_.push_back({std::move(name), std::move(value)});
}

void Context::SetParams(
    std::vector<std::pair<std::string, std::string>> params) {
  params_ = std::move(params);
}

}  // namespace http
