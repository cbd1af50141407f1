/*
 * Turns the Idempotency-Key header into a claim (user, key, hash of the request) and answers
 * requests whose key is already known. CreateIdempotently reads the claim first, looks for a
 * stored answer next, and calls answerKeyConflict only when the creation itself fails. In the two
 * answering functions true means the response has been written and the caller must stop.
 */
#include "handler/idempotent_creation.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "middleware/context_values.h"
#include "util/crypto.h"

namespace handler {
namespace {

constexpr std::string_view kHeader = "Idempotency-Key";
constexpr size_t kMaxKeyLength = 255;
constexpr std::string_view kMalformed =
    "Idempotency-Key must be 1 to 255 visible ASCII characters";

// Bytes from 0x80 up fail either way: they are negative where char is signed and above 0x7e where
// it is not.
bool Visible(char ch) { return ch >= 0x21 && ch <= 0x7e; }

// The key of a header value: bare visible characters, or a structured field
// string whose escapes (\" and \\) are undone. nullopt when malformed.
std::optional<std::string> KeyOf(std::string_view value) {
  std::string key;
  if (!value.empty() && value.front() == '"') {
    // A lone quote is both front and back, hence the size check. An empty pair of quotes passes
    // here and is refused by the length check at the end.
    if (value.size() < 2 || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    for (size_t i = 0; i < value.size(); ++i) {
      char ch = value[i];
      if (ch == '\\') {
        // A backslash must be followed by a quote or another backslash, so "a\"b" in quotes gives
        // the key a"b, while a backslash as the last character inside is malformed.
        if (++i == value.size() || (value[i] != '"' && value[i] != '\\')) {
          return std::nullopt;
        }
        ch = value[i];
      } else if (ch == '"' || (ch != ' ' && !Visible(ch))) {
        return std::nullopt;
      }
      key += ch;
    }
  } else {
    for (char ch : value) {
      if (!Visible(ch)) return std::nullopt;
    }
    key = value;
  }
  if (key.empty() || key.size() > kMaxKeyLength) return std::nullopt;
  return key;
}

}  // namespace

bool readIdempotencyClaim(http::Context& c,
                          std::optional<service::IdempotencyClaim>& claim) {
  const http::Context::Header* header = nullptr;
  // Header names compare without regard to case. The scan goes on after a match, because a second
  // header of that name must be refused rather than ignored.
  for (const http::Context::Header& h : c.request_headers()) {
    if (h.name.size() == kHeader.size() &&
        std::equal(h.name.begin(), h.name.end(), kHeader.begin(),
                   [](char a, char b) {
                     return std::tolower(static_cast<unsigned char>(a)) ==
                            std::tolower(static_cast<unsigned char>(b));
                   })) {
      if (header != nullptr) {  // one key per request
        response::BadRequest(c, kMalformed);
        return false;
      }
      header = &h;
    }
  }
  if (header == nullptr) return true;
  std::optional<std::string> key = KeyOf(c.RequestHeader(kHeader));
  if (!key) {
    response::BadRequest(c, kMalformed);
    return false;
  }
  // The hash covers the raw body, not its parsed meaning: the same JSON with one more space counts
  // as another request under the key.
  std::string sent = c.method();
  sent += ' ';
  sent += c.path();
  sent += '\n';
  sent += c.body();
  claim = service::IdempotencyClaim{
      .UserID = middleware::GetCurrentUserID(c),
      .Key = std::move(*key),
      .Fingerprint = util::Sha256(sent),
  };
  return true;
}

bool answerStored(http::Context& c, service::IdempotencyService& keys,
                  int64_t organizationID,
                  const service::IdempotencyClaim& claim) {
  auto stored = keys.StoredAnswerOf(organizationID, claim);
  if (!stored) {
    if (stored.error().Is(service::ErrIdempotencyKeyReused)) {
      response::Error(c, 422, stored.error().text());
    } else if (stored.error().Is(service::ErrIdempotencyKeyInFlight)) {
      response::Error(c, 409, stored.error().text());
    } else {
      response::InternalError(c, stored.error().text());
    }
    return true;
  }
  // The lookup worked but holds no answer, so the request may go on to create.
  if (!*stored) return false;
  response::Replay(c, (*stored)->Status, std::move((*stored)->Body));
  return true;
}

bool answerKeyConflict(http::Context& c, service::IdempotencyService& keys,
                       int64_t organizationID,
                       const service::IdempotencyClaim& claim,
                       const util::Error& err) {
  // Another request took the key after the first lookup, so its answer is looked up again; if
  // there is none yet, the client gets 409.
  if (err.Is(service::ErrIdempotencyKeyTaken)) {
    if (!answerStored(c, keys, organizationID, claim)) {
      response::Error(c, 409, service::ErrIdempotencyKeyInFlight.text);
    }
    return true;
  }
  if (err.Is(service::ErrIdempotencyKeyInFlight)) {
    response::Error(c, 409, err.text());
    return true;
  }
  return false;
}

}  // namespace handler
