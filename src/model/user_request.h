#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/raw_message.h"
#include "json/record.h"

namespace model {

// A user's organization assignment as a create or update body carries it.
// Absent fields keep what is stored, so both stay distinguishable from an
// explicit null or empty value.
struct UserOrganizationInput {
  // nullopt (absent or null): keep the assignment; a list, [] included:
  // replace it with exactly these organizations.
  std::optional<std::vector<int64_t>> OrganizationIDs;
  // Raw so that absent (keep), null (no default) and a number can be told
  // apart; anything else is refused when the assignment is checked.
  json::RawMessage DefaultOrganizationID;
  // The administrator making the change, from the request context.
  int64_t ActorUserID = 0;
};
BOOST_DESCRIBE_STRUCT(UserOrganizationInput, (),
                      (OrganizationIDs, DefaultOrganizationID, ActorUserID))
constexpr auto JsonRecord(const UserOrganizationInput*) {
  return json::Record({{"ActorUserID", R"(json:"-")"}});
}

struct CreateUserRequest : UserOrganizationInput {
  std::string Username;
  std::string Password;
  // Optional so that a missing list fails `required` rather than `min`.
  std::optional<std::vector<int64_t>> RoleIDs;
  std::string Description;
};
BOOST_DESCRIBE_STRUCT(CreateUserRequest, (UserOrganizationInput),
                      (Username, Password, RoleIDs, Description))
constexpr auto JsonRecord(const CreateUserRequest*) {
  return json::Record("CreateUserRequest",
                      {{"Username", R"(binding:"required")"},
                       {"Password", R"(binding:"required")"},
                       {"RoleIDs", R"(binding:"required,min=1")"}});
}

struct UpdateUserRequest : UserOrganizationInput {
  std::string Password;  // empty keeps the stored password
  std::optional<std::vector<int64_t>> RoleIDs;
  std::string Description;  // always replaces the stored one
};
BOOST_DESCRIBE_STRUCT(UpdateUserRequest, (UserOrganizationInput),
                      (Password, RoleIDs, Description))
constexpr auto JsonRecord(const UpdateUserRequest*) {
  return json::Record("UpdateUserRequest",
                      {{"RoleIDs", R"(binding:"required,min=1")"}});
}

}  // namespace model
