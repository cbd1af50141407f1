/*
 * Carries a login exchange as two described structs: credentials in, both tagged as required, and
 * a token with its user out.
 */
#pragma once

#include <boost/describe.hpp>
#include <string>

#include "json/record.h"
#include "model/identity.h"

namespace model {

struct LoginRequest {
  std::string Username;
  std::string Password;
};
BOOST_DESCRIBE_STRUCT(LoginRequest, (), (Username, Password))
constexpr auto JsonRecord(const LoginRequest*) {
  return json::Record("LoginRequest", {{"Username", R"(binding:"required")"},
                                       {"Password", R"(binding:"required")"}});
}

struct LoginResponse {
  std::string Token;
  // Qualified because the member takes the name of its own type.
  model::User User;
};
BOOST_DESCRIBE_STRUCT(LoginResponse, (), (Token, User))

}  // namespace model
