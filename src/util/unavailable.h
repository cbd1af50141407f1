#pragma once

#include <stdexcept>

namespace util {

// Thrown when a shared resource (a worker, a database connection) cannot be
// had within its wait bound. The HTTP engine answers it with 503, so that a
// saturated server sheds load at once instead of queueing without limit.
class Unavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace util
