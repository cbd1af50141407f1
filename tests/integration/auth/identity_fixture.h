#pragma once

// Accounts, organizations and requests for tests of sign-in and the
// organization context. Fixture rows go straight into the test database;
// passwords are hashed at a low bcrypt cost to keep the tests quick.

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http_client.h"
#include "server_process.h"
#include "test_database.h"

namespace identitytest {

inline constexpr char kJwtSecret[] = "identity-tests-signing-key-4b7e";
inline constexpr char kAdminPassword[] = "adm1n-Identity-Pass";
inline constexpr char kUserPassword[] = "us3r-Identity-Pass";

// Environment for the server binary on this database.
testsupport::ServerSettings ServerSettingsFor(
    const testsupport::TestDatabase& db);

// Inserts a user holding the roles with these codes; returns its id.
int64_t CreateUser(testsupport::TestDatabase& db, const std::string& username,
                   const std::string& password,
                   const std::vector<std::string>& role_codes = {});
int64_t CreateOrganization(testsupport::TestDatabase& db,
                           const std::string& code,
                           const std::string& status = "active");
void AddMembership(testsupport::TestDatabase& db, int64_t user_id,
                   int64_t organization_id, bool is_default = false);
// A warehouse of the organization, and optionally one location in it;
// returns the warehouse id.
int64_t CreateWarehouse(testsupport::TestDatabase& db, int64_t organization_id,
                        const std::string& code,
                        const std::optional<std::string>& location_code);
// Lets rows violate the one-warehouse and one-location keys, as rows written
// outside the server may.
void AllowDuplicateWarehouses(testsupport::TestDatabase& db);

// The session token of a successful login; fails the test otherwise.
std::string Login(int port, const std::string& username,
                  const std::string& password);
testsupport::HeaderList Bearer(const std::string& token);

// A token signed like the server's, over any claims.
std::string SignToken(const std::string& secret,
                      const std::string& claims_json);

boost::json::object Body(const testsupport::HttpResponse& response);
// The object's keys in their order.
std::vector<std::string> Keys(const boost::json::object& object);
// The failure envelope: the status, code equal to it, the message, null
// data.
::testing::AssertionResult IsFailure(const testsupport::HttpResponse& response,
                                     int status, const std::string& message);

}  // namespace identitytest
