#pragma once

#include <exception>
#include <string_view>

namespace http {

// Logs, on standard error, a failure that escaped a request's handler or
// middleware, with the stack at the request boundary.
void LogRecoveredFailure(std::string_view method, std::string_view path,
                         std::exception_ptr failure);

}  // namespace http
