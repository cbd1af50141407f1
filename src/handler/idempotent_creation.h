#pragma once

// Creating routes that take an Idempotency-Key: a request with a key the
// user already used in the organization within a day books nothing and is
// answered with the first answer, status and body byte for byte; the same
// key with another request answers 422; a key whose first request is still
// running answers once that one ends (409 if it takes too long). Without
// the header nothing changes.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "http/context.h"
#include "response/response.h"
#include "service/idempotency.h"
#include "util/error.h"

namespace handler {

// The claim of the request's Idempotency-Key, nullopt without the header.
// A key is one to 255 visible ASCII characters, bare or as a structured
// field string ("..."); anything else answers 400 and returns false.
bool readIdempotencyClaim(http::Context& c,
                          std::optional<service::IdempotencyClaim>& claim);

// Answers with what is stored for the claim's key (the stored answer, 422
// for another request, 409 while another request holds it, 500 on a
// database error) and returns true; false when nothing is stored.
bool answerStored(http::Context& c, service::IdempotencyService& keys,
                  int64_t organizationID,
                  const service::IdempotencyClaim& claim);

// Answers a failed keyed creation whose key another request took; false
// for any other failure, which the caller answers.
bool answerKeyConflict(http::Context& c, service::IdempotencyService& keys,
                       int64_t organizationID,
                       const service::IdempotencyClaim& claim,
                       const util::Error& err);

// Runs `create(IdempotentCreation<Record>*)` (a null pointer without a
// key) and answers `status` with `message` and the record; `failed(err)`
// answers a failure.
template <typename Record, typename Create, typename Failed>
void CreateIdempotently(http::Context& c, service::IdempotencyService& keys,
                        int64_t organizationID, int status,
                        std::string_view message, Create&& create,
                        Failed&& failed) {
  std::optional<service::IdempotencyClaim> claim;
  if (!readIdempotencyClaim(c, claim)) return;
  if (claim && answerStored(c, keys, organizationID, *claim)) return;
  std::optional<service::IdempotentCreation<Record>> creation;
  if (claim) {
    creation.emplace(service::IdempotentCreation<Record>{
        .claim = std::move(*claim),
        .render =
            [&](const Record& record) {
              return service::StoredAnswer{
                  .Status = status,
                  .Body = response::EnvelopeBody(0, message, record)};
            },
        .answer = {}});
  }
  util::Result<Record> record = create(creation ? &*creation : nullptr);
  if (!record) {
    if (!creation || !answerKeyConflict(c, keys, organizationID,
                                        creation->claim, record.error())) {
      failed(record.error());
    }
    return;
  }
  if (creation) {
    response::Replay(c, creation->answer.Status,
                     std::move(creation->answer.Body));
  } else {
    response::Replay(c, status, response::EnvelopeBody(0, message, *record));
  }
}

}  // namespace handler
