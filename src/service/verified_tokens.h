#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "service/session_token.h"
#include "util/error.h"

namespace service {

// Checks session tokens as TokenSigner::Validate does, remembering the
// tokens whose signature and claims it has checked: a client's requests
// after its first skip the hashing and decoding, about a third of the
// server's own instructions on a light request. Only what a token's text fixes
// is remembered; expiry and revocation are checked on every use.
class VerifiedTokens {
 public:
  // `signer` must outlive this. Beyond `capacity` tokens the memory starts
  // over, which costs each client one full check.
  explicit VerifiedTokens(const TokenSigner& signer, size_t capacity = 4096)
      : signer_(signer), capacity_(capacity) {}

  util::Result<SimpleToken> Validate(std::string_view token);

 private:
  struct Verified {
    SimpleToken claims;
    std::string session_id;
  };
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view token) const {
      return std::hash<std::string_view>()(token);
    }
  };
  // Constant-time, so a lookup's duration does not tell how much of a
  // guessed token matches a remembered one.
  struct Equal {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };

  const TokenSigner& signer_;
  const size_t capacity_;
  std::mutex mutex_;
  std::unordered_map<std::string, Verified, Hash, Equal> verified_;
};

}  // namespace service
