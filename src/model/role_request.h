#pragma once

#include <boost/describe.hpp>
#include <string>
#include <vector>

#include "json/record.h"

namespace model {

// Everything editable about a role; the permission set is replaced whole.
struct UpdateRoleRequest {
  std::string Name;
  bool Enabled = false;                      // absent disables the role
  std::vector<std::string> PermissionCodes;  // absent or null: none
};
BOOST_DESCRIBE_STRUCT(UpdateRoleRequest, (), (Name, Enabled, PermissionCodes))
constexpr auto JsonRecord(const UpdateRoleRequest*) {
  return json::Record("UpdateRoleRequest", {{"Name", R"(binding:"required")"}});
}

}  // namespace model
