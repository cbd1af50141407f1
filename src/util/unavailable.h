#pragma once

#include <stdexcept>

namespace util {

// Thrown when a shared resource (a worker, a database connection) cannot be
// had within its wait bound, or the database cannot be reached at all. The
// HTTP engine answers it with 503, so that a saturated server sheds load at
// once instead of queueing without limit, and clients of a server whose
// database is away learn to come back rather than see a storage error.
class Unavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace util
