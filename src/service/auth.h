#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "database/pool.h"
#include "model/auth.h"
#include "model/identity.h"
#include "repository/user.h"
#include "service/session_token.h"
#include "service/verified_tokens.h"
#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind ErrInvalidCredentials{
    "invalid username or password"};

// Sign-in, and the issue, check and revocation of session tokens.
class AuthService {
 public:
  AuthService(database::Pool& db, std::string jwt_secret)
      : db_(db),
        users_(db),
        signer_(std::move(jwt_secret)),
        verified_(signer_) {}

  // A token and the user's record. An unknown user, a wrong password or a
  // failed read are all ErrInvalidCredentials, so the answer does not tell
  // which names exist.
  util::Result<model::LoginResponse> Login(const std::string& username,
                                           const std::string& password);
  util::Result<model::User> GetUserByID(int64_t id);

  // A fresh token for the user, carrying the codes of its enabled roles.
  util::Result<std::string> GenerateToken(const model::User& user);
  util::Result<SimpleToken> ValidateToken(std::string_view token);
  // Makes a live token unusable, here and after restarts.
  util::Status RevokeSession(std::string_view token);

 private:
  database::Pool& db_;
  repository::UserRepository users_;
  TokenSigner signer_;
  VerifiedTokens verified_;
};

}  // namespace service
