#pragma once

// The envelope every API answer is written in:
//   {"code":0,"message":"success","data":...}
// `code` is 0 on success and the HTTP status on failure, where `data` is
// null but for the few failures that carry findings (ErrorWithData). `data` may
// be anything json::Write accepts.
//
//   response::Success(c, material);
//   response::Created(c, "Inbound order created successfully", order);
//   response::PaginatedSuccess(c, std::move(rows), limit, offset, total);
//   response::NotFound(c, "Material not found");

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/context.h"
#include "json/writer.h"
#include "response/paginated_data.h"
#include "util/error.h"

namespace response {
namespace detail {

// `{"code":<code>,"message":<message>,"data":`; the data and `}` follow.
std::string EnvelopeHead(int code, std::string_view message);
void Send(http::Context& c, int status, std::string body);

}  // namespace detail

// The envelope's text, for an answer that is kept to be sent again.
template <typename T>
std::string EnvelopeBody(int code, std::string_view message, const T& data) {
  std::string body = detail::EnvelopeHead(code, message);
  json::Write(body, data);
  body += '}';
  return body;
}

namespace detail {

template <typename T>
void Answer(http::Context& c, int status, int code, std::string_view message,
            const T& data) {
  Send(c, status, EnvelopeBody(code, message, data));
}

}  // namespace detail

// An answer kept before, sent again byte for byte.
void Replay(http::Context& c, int status, std::string body);

template <typename T>
void Success(http::Context& c, const T& data) {
  detail::Answer(c, 200, 0, "success", data);
}

template <typename T>
void SuccessWithMessage(http::Context& c, std::string_view message,
                        const T& data) {
  detail::Answer(c, 200, 0, message, data);
}

// With null data.
void SuccessWithMessage(http::Context& c, std::string_view message);

template <typename T>
void Created(http::Context& c, std::string_view message, const T& data) {
  detail::Answer(c, 201, 0, message, data);
}

template <typename T>
void PaginatedSuccess(http::Context& c, std::vector<T> items, int64_t limit,
                      int64_t offset, int64_t total) {
  Success(c, PaginatedData<T>{std::move(items), limit, offset, total,
                              HasMore(limit, offset, total)});
}

inline constexpr std::string_view kJsonContentType =
    "application/json; charset=utf-8";

// The envelope of a failure, for answers written outside a handler.
std::string ErrorBody(int status, std::string_view message);

// A failure that carries its findings as `data`: a refused import lists
// the rows that refused it.
template <typename T>
void ErrorWithData(http::Context& c, int status, std::string_view message,
                   const T& data) {
  detail::Answer(c, status, status, message, data);
}

// Failure answers: `code` equals `status`, `data` is null.
void Error(http::Context& c, int status, std::string_view message);
void BadRequest(http::Context& c, std::string_view message);
void Unauthorized(http::Context& c, std::string_view message);
void Forbidden(http::Context& c, std::string_view message);
void NotFound(http::Context& c, std::string_view message);
// Also logs the request's method and path with `cause` (by default the
// message), since the client may be given only a fixed text.
void InternalError(http::Context& c, std::string_view message);
void InternalError(http::Context& c, std::string_view message,
                   const util::Error& cause);

}  // namespace response
