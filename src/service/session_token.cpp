/*
 * Issues and checks signed tokens of three dot-separated parts: header, payload and signature.
 * Validate has Verify check the signature and decode the claims, then has CheckTokenLive test the
 * expiry and look the session up in the process-wide revoked set. The id used for that lookup is
 * computed from the token's text, so issuing a token stores nothing.
 */
#include "service/session_token.h"

#include "json/binder.h"
#include "json/writer.h"
#include "service/revoked_sessions.h"
#include "util/crypto.h"
#include "util/time.h"

namespace service {
namespace {

// base64url of {"alg":"HS256","typ":"JWT"}: the only header ever issued.
constexpr std::string_view kEncodedHeader =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";

}  // namespace

std::string TokenSessionID(std::string_view token) {
  return util::Base64UrlEncode(util::Sha256(token));
}

util::Status ValidateSession(const std::string& sessionID, int64_t expiresAt) {
  if (sessionID.empty() || util::Time::Now().UnixSeconds() >= expiresAt) {
    return util::Unexpected(util::Error(ErrSessionExpired));
  }
  if (revokedSessions().Contains(sessionID)) {
    return util::Unexpected(util::Error(ErrSessionRevoked));
  }
  return {};
}

std::string TokenSigner::Signature(std::string_view header_and_payload) const {
  return util::Base64UrlEncode(key_.Sign(header_and_payload));
}

util::Result<std::string> TokenSigner::Issue(SimpleToken claims) const {
  std::string token(kEncodedHeader);
  token += '.';
  token += util::Base64UrlEncode(json::Encode(claims));
  // Signed before the second dot is added, since Verify computes the signature over the text ahead
  // of that dot.
  std::string signature = Signature(token);
  token += '.';
  token += signature;
  return token;
}

util::Status CheckTokenLive(const SimpleToken& claims,
                            const std::string& sessionID) {
  // Tested ahead of ValidateSession, which makes the same comparison, so that an expired token
  // reports ErrTokenExpired rather than ErrSessionExpired.
  if (util::Time::Now().UnixSeconds() >= claims.Exp) {
    return util::Unexpected(util::Error(ErrTokenExpired));
  }
  return ValidateSession(sessionID, claims.Exp);
}

util::Result<SimpleToken> TokenSigner::Validate(std::string_view token) const {
  auto claims = Verify(token);
  if (!claims) return claims;
  // The id comes from the token's text, not from the SessionID claim.
  if (auto live = CheckTokenLive(*claims, TokenSessionID(token)); !live) {
    return util::Unexpected(live.error());
  }
  return claims;
}

util::Result<SimpleToken> TokenSigner::Verify(std::string_view token) const {
  size_t first_dot = token.find('.');
  size_t second_dot = first_dot == std::string_view::npos
                          ? std::string_view::npos
                          : token.find('.', first_dot + 1);
  // Exactly two dots are required: in "a.b.c" they stand at 1 and 3, giving "a.b" as the signed
  // part and "b" as the payload.
  if (second_dot == std::string_view::npos ||
      token.find('.', second_dot + 1) != std::string_view::npos) {
    return util::Unexpected(util::Error(ErrInvalidTokenFormat));
  }
  std::string_view signed_part = token.substr(0, second_dot);
  if (!util::ConstantTimeEquals(Signature(signed_part),
                                token.substr(second_dot + 1))) {
    return util::Unexpected(util::Error(ErrInvalidTokenSignature));
  }
  // Decoded only after the signature matches, so the JSON reader sees only payloads signed with
  // this key.
  auto payload = util::Base64UrlDecode(
      token.substr(first_dot + 1, second_dot - first_dot - 1));
  if (!payload) return util::Unexpected(payload.error());
  SimpleToken claims;
  if (auto decoded = json::Decode(*payload, claims); !decoded) {
    return util::Unexpected(decoded.error());
  }
  return claims;
}

}  // namespace service
