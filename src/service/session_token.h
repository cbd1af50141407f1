#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"
#include "util/crypto.h"
#include "util/error.h"

namespace service {

// The claims of a session token.
struct SimpleToken {
  std::string SessionID;
  int64_t UserID = 0;
  std::string Username;
  std::vector<std::string> Roles;
  int64_t Exp = 0;
};
BOOST_DESCRIBE_STRUCT(SimpleToken, (),
                      (SessionID, UserID, Username, Roles, Exp))
constexpr auto JsonRecord(const SimpleToken*) {
  return json::Record("SimpleToken",
                      {{"SessionID", R"(json:"session_id,omitempty")"}});
}

inline constexpr util::ErrorKind ErrInvalidTokenFormat{"invalid token format"};
inline constexpr util::ErrorKind ErrInvalidTokenSignature{
    "invalid token signature"};
inline constexpr util::ErrorKind ErrTokenExpired{"token expired"};
inline constexpr util::ErrorKind ErrSessionExpired{"session expired"};
inline constexpr util::ErrorKind ErrSessionRevoked{"session revoked"};

inline constexpr int64_t kTokenLifetimeSeconds = 24 * 60 * 60;

// The revocation key of a token: base64url of the SHA-256 of its whole text.
std::string TokenSessionID(std::string_view token);

// Fails when the session is unnamed, past `expiresAt` or revoked.
util::Status ValidateSession(const std::string& sessionID, int64_t expiresAt);

// Fails when a verified token is past its expiry or its session is not live;
// `sessionID` is the token's TokenSessionID.
util::Status CheckTokenLive(const SimpleToken& claims,
                            const std::string& sessionID);

// Signs and checks tokens with one HMAC key.
class TokenSigner {
 public:
  explicit TokenSigner(std::string_view secret) : key_(secret) {}

  util::Result<std::string> Issue(SimpleToken claims) const;
  // The claims of a live token.
  util::Result<SimpleToken> Validate(std::string_view token) const;
  // The claims of a token this key signed, live or not.
  util::Result<SimpleToken> Verify(std::string_view token) const;

 private:
  std::string Signature(std::string_view header_and_payload) const;

  util::HmacSha256Key key_;
};

}  // namespace service
