/*
 * Checks the admin gate and the helpers that read the signed-in user out of a request context.
 * RunAdminOnly drives the gate with a continuation that only raises a flag, then copies status and
 * body from the context, so a case can tell a refusal from a pass. The cases plant values under
 * the context keys by hand, in place of the authentication step that has to run first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "middleware/auth.h"
#include "middleware/context_values.h"

namespace middleware {
namespace {

struct Outcome {
  bool passed = false;
  int status = 0;
  std::string body;
};

Outcome RunAdminOnly(http::Context& c) {
  Outcome outcome;
  AdminOnly()(c, [&] { outcome.passed = true; });
  outcome.status = c.status();
  outcome.body = c.response_body();
  return outcome;
}

TEST(AdminOnlyTest, NeedsRolesFromAuthenticationThenSuperAdmin) {
  http::Context without_roles;
  Outcome unauthenticated = RunAdminOnly(without_roles);
  EXPECT_FALSE(unauthenticated.passed);
  EXPECT_EQ(unauthenticated.status, 401);
  EXPECT_EQ(unauthenticated.body,
            R"({"code":401,"message":"unauthorized","data":null})");

  // Roles that are present but hold no exact match give 403, not 401: an empty list, another role,
  // other letter case, a trailing space. The first element names its type because the braced ones
  // cannot deduce it.
  for (std::vector<std::string> roles : {std::vector<std::string>{},
                                         {"warehouse_admin"},
                                         {"Super_Admin"},
                                         {"super_admin "}}) {
    http::Context c;
    c.Set(kRolesKey, roles);
    Outcome refused = RunAdminOnly(c);
    EXPECT_FALSE(refused.passed);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body,
              R"({"code":403,"message":"admin access required","data":null})");
  }

  http::Context admin;
  admin.Set(kRolesKey,
            std::vector<std::string>{"warehouse_admin", "super_admin"});
  Outcome admitted = RunAdminOnly(admin);
  EXPECT_TRUE(admitted.passed);
  EXPECT_FALSE(admin.responded());
}

TEST(ContextValuesTest, AccessorsTolerateAbsentAndMistypedValues) {
  http::Context empty;
  EXPECT_EQ(GetCurrentUserID(empty), 0);
  EXPECT_EQ(GetCurrentUsername(empty), "");
  EXPECT_TRUE(GetCurrentRoles(empty).empty());
  EXPECT_FALSE(IsSuperAdmin(empty));
  EXPECT_EQ(GetCurrentOrganizationID(empty), 0);

  http::Context mistyped;
  // A string under a numeric key is not converted: "5" reads as 0, the same as no value.
  mistyped.Set(kUserIDKey, std::string("5"));
  mistyped.Set(kRolesKey, std::string("super_admin"));
  mistyped.Set(kOrganizationIDKey, std::string("7"));
  EXPECT_EQ(GetCurrentUserID(mistyped), 0);
  EXPECT_TRUE(GetCurrentRoles(mistyped).empty());
  EXPECT_FALSE(IsSuperAdmin(mistyped));
  EXPECT_EQ(GetCurrentOrganizationID(mistyped), 0);
}

}  // namespace
}  // namespace middleware
