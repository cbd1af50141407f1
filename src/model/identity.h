/*
 * Holds the account data other models build on: a user lists organizations by id and holds roles,
 * and a role carries its permissions. The structs are plain values described member by member, so
 * a field missing from its BOOST_DESCRIBE_STRUCT list still compiles but stays unseen by
 * reflection.
 */
#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"
#include "util/time.h"

namespace model {

struct Permission {
  int64_t ID = 0;
  std::string Code;
  std::string Name;
};
BOOST_DESCRIBE_STRUCT(Permission, (), (ID, Code, Name))

struct Role {
  int64_t ID = 0;
  std::string Code;
  std::string Name;
  bool Enabled = false;
  std::vector<Permission> Permissions;
  util::Time CreatedAt;
  util::Time UpdatedAt;
};
BOOST_DESCRIBE_STRUCT(Role, (),
                      (ID, Code, Name, Enabled, Permissions, CreatedAt,
                       UpdatedAt))

struct User {
  std::vector<int64_t> OrganizationIDs;
  std::optional<int64_t> DefaultOrganizationID;
  int64_t ID = 0;
  std::string Username;
  std::string Password;  // bcrypt hash; never leaves the server
  std::string Role;      // always empty in answers
  // Qualified because the text member Role above hides the type of that name inside this struct.
  std::vector<model::Role> Roles;
  std::string Description;
  util::Time CreatedAt;
};
BOOST_DESCRIBE_STRUCT(User, (),
                      (OrganizationIDs, DefaultOrganizationID, ID, Username,
                       Password, Role, Roles, Description, CreatedAt))
constexpr auto JsonRecord(const User*) {
  // Password stays described, so it is this tag that keeps the hash out of JSON, also for the User
  // inside a LoginResponse.
  return json::Record("User", {{"Password", R"(json:"-")"}});
}

// OrganizationSummary names this struct as its described base, so fields described here show up
// there too.
struct Organization {
  int64_t ID = 0;
  std::string Code;
  std::string Name;
  std::string Status;
  std::string DefaultTimezone;
  util::Time CreatedAt;
  util::Time UpdatedAt;
};
BOOST_DESCRIBE_STRUCT(Organization, (),
                      (ID, Code, Name, Status, DefaultTimezone, CreatedAt,
                       UpdatedAt))

inline constexpr char kSuperAdminRole[] = "super_admin";
inline constexpr char kWarehouseAdminRole[] = "warehouse_admin";

}  // namespace model
