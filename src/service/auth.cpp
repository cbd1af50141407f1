/*
 * Turns a username and password into a signed session token, checks such tokens and ends sessions
 * early. Login hands the verified user to GenerateToken, which fills the claims and has the signer
 * issue them. ValidateToken reads them back through an object built over the same signer, and
 * RevokeSession starts from that check before it records the session as revoked.
 */
#include "service/auth.h"

#include "repository/revoked_token.h"
#include "service/revoked_sessions.h"
#include "util/crypto.h"
#include "util/time.h"

namespace service {

util::Result<model::LoginResponse> AuthService::Login(
    const std::string& username, const std::string& password) {
  auto user = users_.GetByUsername(username);
  if (!user || !util::BcryptVerify(password, user->Password)) {
    return util::Unexpected(util::Error(ErrInvalidCredentials));
  }
  auto token = GenerateToken(*user);
  if (!token) return util::Unexpected(token.error());
  return model::LoginResponse{.Token = std::move(*token),
                              .User = std::move(*user)};
}

util::Result<model::User> AuthService::GetUserByID(int64_t id) {
  return users_.GetByID(id);
}

util::Result<std::string> AuthService::GenerateToken(const model::User& user) {
  auto random = util::RandomBytes(32);
  if (!random) return util::Unexpected(random.error());
  SimpleToken claims;
  // A fresh random id for each token keeps two sign-ins of one user apart as separate sessions.
  claims.SessionID = util::Base64UrlEncode(*random);
  claims.UserID = user.ID;
  claims.Username = user.Username;
  for (const model::Role& role : user.Roles) {
    // Roles are fixed at issue: a disabled role is left out of the token.
    if (role.Enabled) claims.Roles.push_back(role.Code);
  }
  claims.Exp = util::Time::Now().UnixSeconds() + kTokenLifetimeSeconds;
  return signer_.Issue(std::move(claims));
}

util::Result<SimpleToken> AuthService::ValidateToken(std::string_view token) {
  return verified_.Validate(token);
}

util::Status AuthService::RevokeSession(std::string_view token) {
  auto claims = ValidateToken(token);
  if (!claims) return util::Unexpected(claims.error());
  std::string session_id = TokenSessionID(token);
  // The database comes first: if the save fails, the error is returned and the in-memory record
  // stays unchanged.
  if (auto saved = repository::SaveRevokedToken(
          db_, session_id, claims->UserID,
          util::Time::FromUnixSeconds(claims->Exp));
      !saved) {
    return saved;
  }
  revokedSessions().Add(session_id, claims->Exp,
                        util::Time::Now().UnixSeconds());
  return {};
}

}  // namespace service
