#pragma once

// Creations sent with an Idempotency-Key are booked once: the key and the
// answer are stored in the creation's own transaction, and a repeat of the
// same request by the same user in the same organization within a day is
// answered with the stored answer instead of being booked again.
//
//   IdempotentCreation<model::InboundOrder> creation{claim, render};
//   inbound.Create(organizationID, req, operatorName, &creation);
//   // on success creation.answer holds what was stored

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "database/pool.h"
#include "database/tx.h"
#include "repository/idempotency_key.h"
#include "util/error.h"

namespace service {

// The key came with another request before.
inline constexpr util::ErrorKind ErrIdempotencyKeyReused{
    "Idempotency-Key was already used for a different request"};
// The first request with the key is still running.
inline constexpr util::ErrorKind ErrIdempotencyKeyInFlight{
    "a request with this Idempotency-Key is still being processed"};
// Another request with the key was booked while this one waited; look its
// answer up.
inline constexpr const util::ErrorKind& ErrIdempotencyKeyTaken =
    repository::ErrIdempotencyKeyTaken;

struct StoredAnswer {
  int Status = 0;
  std::string Body;
};

// Who sent a keyed creation, the key, and the SHA-256 of what was sent.
struct IdempotencyClaim {
  int64_t UserID = 0;
  std::string Key;
  std::string Fingerprint;
};

// A keyed creation: `render` writes the answer to the created record, and
// the creation stores it in `answer` before it commits.
template <typename Record>
struct IdempotentCreation {
  IdempotencyClaim claim;
  std::function<StoredAnswer(const Record&)> render;
  StoredAnswer answer;
};

class IdempotencyService {
 public:
  explicit IdempotencyService(database::Pool& db) : keys_(db) {}

  // The answer stored for the claim's key within the last day, nullopt when
  // there is none; ErrIdempotencyKeyReused when the key came with another
  // request, ErrIdempotencyKeyInFlight when another request holds it.
  util::Result<std::optional<StoredAnswer>> StoredAnswerOf(
      int64_t organizationID, const IdempotencyClaim& claim);

  // The first step of a creation's transaction; nothing without a key.
  // ErrIdempotencyKeyTaken when another request with the key committed
  // meanwhile, ErrIdempotencyKeyInFlight when it kept the key too long.
  template <typename Record>
  util::Status ClaimTx(database::Tx& tx, int64_t organizationID,
                       const IdempotentCreation<Record>* creation) {
    if (creation == nullptr) return {};
    return claimTx(tx, organizationID, creation->claim);
  }

  // The last step before the commit: renders and stores the answer;
  // nothing without a key.
  template <typename Record>
  util::Status AnswerTx(database::Tx& tx, int64_t organizationID,
                        IdempotentCreation<Record>* creation,
                        const Record& record) {
    if (creation == nullptr) return {};
    creation->answer = creation->render(record);
    return keys_.AnswerTx(tx, organizationID, creation->claim.UserID,
                          creation->claim.Key, creation->answer.Status,
                          creation->answer.Body);
  }

 private:
  util::Status claimTx(database::Tx& tx, int64_t organizationID,
                       const IdempotencyClaim& claim);

  repository::IdempotencyKeyRepo keys_;
};

}  // namespace service
