#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "database/pool.h"
#include "database/tx.h"
#include "util/error.h"

namespace repository {

// Another request holds the key: its transaction committed while this one
// waited for the key's row.
inline constexpr util::ErrorKind ErrIdempotencyKeyTaken{
    "idempotency key taken"};

// The answer stored for one key. Status 0 never leaves the transaction that
// claimed the key.
struct IdempotencyRecord {
  std::string Fingerprint;
  int64_t Status = 0;
  std::string Body;
};

// The keys a user sent with creations in an organization, each with the
// answer its creation got, kept for a day.
class IdempotencyKeyRepo {
 public:
  explicit IdempotencyKeyRepo(database::Pool& db) : db_(db) {}

  // The key's committed record of the last day; database::ErrNoRows when
  // there is none. Records older than a day are deleted on the way, the
  // key's own and a bounded batch of the organization's; the key's own fails
  // with a lock wait timeout at once while another request holds it.
  util::Result<IdempotencyRecord> Find(int64_t organizationID, int64_t userID,
                                       std::string_view key);
  // Claims the key for the transaction. While another transaction holds it,
  // waits for that one to end; ErrIdempotencyKeyTaken when it committed.
  util::Status ClaimTx(database::Tx& tx, int64_t organizationID, int64_t userID,
                       std::string_view key, std::string_view fingerprint);
  util::Status AnswerTx(database::Tx& tx, int64_t organizationID,
                        int64_t userID, std::string_view key, int64_t status,
                        std::string_view body);

 private:
  util::Status pruneExpired(int64_t organizationID);

  database::Pool& db_;
};

}  // namespace repository
