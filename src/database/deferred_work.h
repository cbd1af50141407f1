#pragma once

#include "util/error.h"

namespace database {

class Tx;

// Work a transaction gathers while it runs and writes just before its
// COMMIT (see Tx::Deferred): rows that many writers touch are then locked
// last, after the rows each writer locks in its own order, and for the
// shortest time.
class DeferredWork {
 public:
  virtual ~DeferredWork() = default;
  virtual util::Status Run(Tx& tx) = 0;
};

}  // namespace database
