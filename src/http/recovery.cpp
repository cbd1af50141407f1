/*
 * Turns a captured exception into one log entry holding the request's method and path, the
 * exception's message and a stack trace taken where the logging happens.
 */
#include "http/recovery.h"

#include <fmt/format.h>

#include <boost/stacktrace.hpp>
#include <string>

#include "util/log.h"

namespace http {
namespace {

std::string Describe(std::exception_ptr failure) {
  try {
    // The pointer must not be null: rethrowing a null exception_ptr is undefined behaviour.
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

void LogRecoveredFailure(std::string_view method, std::string_view path,
                         std::exception_ptr failure) {
  util::Logf("recovered from failure in {} {:?}: {}\n{}", method, path,
             Describe(failure),
             boost::stacktrace::to_string(boost::stacktrace::stacktrace()));
}

}  // namespace http
