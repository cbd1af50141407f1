/*
 * Validate looks a token up, has the signer verify it on a miss, and checks expiry and revocation
 * either way.
 */
#include "service/verified_tokens.h"

#include <optional>
#include <utility>

#include "util/crypto.h"

namespace service {

bool VerifiedTokens::Equal::operator()(std::string_view a,
                                       std::string_view b) const {
  return util::ConstantTimeEquals(a, b);
}

util::Result<SimpleToken> VerifiedTokens::Validate(std::string_view token) {
  std::optional<Verified> known;
  {
    // Copies the entry out, since another thread may clear the map once the lock is released;
    // verification runs unlocked.
    std::lock_guard lock(mutex_);
    if (auto found = verified_.find(token); found != verified_.end()) {
      known = found->second;
    }
  }
  if (!known) {
    auto claims = signer_.Verify(token);
    if (!claims) return util::Unexpected(claims.error());
    known = Verified{std::move(*claims), TokenSessionID(token)};
    std::lock_guard lock(mutex_);
    // At the default capacity, the 4097th token empties the map and is then stored alone. If two
    // threads missed the same token, emplace keeps the first entry.
    if (verified_.size() >= capacity_) verified_.clear();
    verified_.emplace(token, *known);
  }
  if (auto live = CheckTokenLive(known->claims, known->session_id); !live) {
    return util::Unexpected(live.error());
  }
  return std::move(known->claims);
}

}  // namespace service
