/*
 * Builds the JSON envelope as text and hands it to the HTTP context. The failure helpers go
 * through `Error`, which uses the status as the code too, and then through `detail::Answer` to
 * `detail::Send`; a replayed body skips the building and goes straight to `Send`.
 */
#include "response/response.h"

#include "json/escape.h"
#include "util/log.h"

namespace response {
namespace detail {

// The object is left open after `"data":`, so a caller must append a value and the closing brace.
std::string EnvelopeHead(int code, std::string_view message) {
  std::string head = "{\"code\":";
  json::Write(head, code);
  head += ",\"message\":";
  json::AppendQuoted(head, message);
  head += ",\"data\":";
  return head;
}

void Send(http::Context& c, int status, std::string body) {
  c.Respond(status, kJsonContentType, std::move(body));
}

void LogInternalError(const http::Context& c, std::string_view cause) {
  util::Logf("http: 500 {} {}: {}", c.method(), c.path(), cause);
}

}  // namespace detail

void Replay(http::Context& c, int status, std::string body) {
  detail::Send(c, status, std::move(body));
}

std::string ErrorBody(int status, std::string_view message) {
  // Status 404 with message `x` gives `{"code":404,"message":"x","data":null}`.
  std::string body = detail::EnvelopeHead(status, message);
  body += "null}";
  return body;
}

void SuccessWithMessage(http::Context& c, std::string_view message) {
  detail::Answer(c, 200, 0, message, nullptr);
}

void Error(http::Context& c, int status, std::string_view message) {
  detail::Answer(c, status, status, message, nullptr);
}

void BadRequest(http::Context& c, std::string_view message) {
  Error(c, 400, message);
}

void Unauthorized(http::Context& c, std::string_view message) {
  Error(c, 401, message);
}

void Forbidden(http::Context& c, std::string_view message) {
  Error(c, 403, message);
}

void NotFound(http::Context& c, std::string_view message) {
  Error(c, 404, message);
}

void InternalError(http::Context& c, std::string_view message) {
  detail::LogInternalError(c, message);
  Error(c, 500, message);
}

void InternalError(http::Context& c, std::string_view message,
                   const util::Error& cause) {
  // The cause goes to the log only; the client receives `message`.
  detail::LogInternalError(c, cause.text());
  Error(c, 500, message);
}

}  // namespace response
