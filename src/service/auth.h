#pragma once

#include <string>
#include <string_view>

#include "database/pool.h"
#include "model/identity.h"
#include "service/session_token.h"
#include "util/error.h"

namespace service {

// Issues, checks and revokes session tokens.
class AuthService {
 public:
  AuthService(database::Pool& db, std::string jwt_secret)
      : db_(db), signer_(std::move(jwt_secret)) {}

  // A fresh token for the user, carrying the codes of its enabled roles.
  util::Result<std::string> GenerateToken(const model::User& user);
  util::Result<SimpleToken> ValidateToken(std::string_view token);
  // Makes a live token unusable, here and after restarts.
  util::Status RevokeSession(std::string_view token);

 private:
  database::Pool& db_;
  TokenSigner signer_;
};

}  // namespace service
