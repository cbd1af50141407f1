/*
 * Looks up stored answers and claims keys, turning database outcomes into errors a caller can tell
 * apart. StoredAnswerOf reads what an earlier request left, while claimTx takes the key inside the
 * creation's own transaction. Both report a lock wait that timed out as a request still in flight.
 */
#include "service/idempotency.h"

#include "database/errors.h"
#include "util/crypto.h"

namespace service {
namespace {

// The database's number for a lock wait that ran out of time.
constexpr unsigned kLockWaitTimeout = 1205;

}  // namespace

util::Result<std::optional<StoredAnswer>> IdempotencyService::StoredAnswerOf(
    int64_t organizationID, const IdempotencyClaim& claim) {
  auto record = keys_.Find(organizationID, claim.UserID, claim.Key);
  if (!record) {
    if (record.error().Is(database::ErrNoRows)) {
      return std::optional<StoredAnswer>();
    }
    if (record.error().code() == kLockWaitTimeout) {
      return util::Unexpected(util::Error(ErrIdempotencyKeyInFlight));
    }
    return util::Unexpected(record.error());
  }
  // Compared before the answer is handed out, so a key sent with a different request does not
  // receive the first one's answer.
  if (!util::ConstantTimeEquals(record->Fingerprint, claim.Fingerprint)) {
    return util::Unexpected(util::Error(ErrIdempotencyKeyReused));
  }
  return std::optional<StoredAnswer>(StoredAnswer{
      .Status = static_cast<int>(record->Status), .Body = record->Body});
}

util::Status IdempotencyService::claimTx(database::Tx& tx,
                                         int64_t organizationID,
                                         const IdempotencyClaim& claim) {
  auto claimed = keys_.ClaimTx(tx, organizationID, claim.UserID, claim.Key,
                               claim.Fingerprint);
  if (!claimed && claimed.error().code() == kLockWaitTimeout) {
    return util::Unexpected(util::Error(ErrIdempotencyKeyInFlight));
  }
  // Other failures, ErrIdempotencyKeyTaken among them, pass through unchanged.
  return claimed;
}

}  // namespace service
