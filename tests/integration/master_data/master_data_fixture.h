#pragma once

// One server on one database for every master-data and material suite of
// a test program, with two
// organizations: an administrator may act in both, a plain member only in
// the first. Codes are made unique per call, so suites share the database
// without seeing each other's rows except in whole-organization lists,
// which use organizations of their own.

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "http_client.h"
#include "identity_fixture.h"
#include "test_database.h"

namespace masterdatatest {

using testsupport::HttpResponse;

// The answer to an update of a row that is not the organization's.
inline constexpr char kNotFound[] = "记录不存在，可能已被删除或不属于当前组织";

class MasterDataTest : public ::testing::Test {
 protected:
  void SetUp() override;

  static testsupport::TestDatabase& db();
  static int64_t org_a();              // the member's organization
  static int64_t org_b();              // another organization
  static const std::string& admin();   // super administrator token
  static const std::string& member();  // member of org_a, not an admin
  static const std::string& member_name();
  // The server's working directory (it stores uploads in ./uploads).
  static const std::string& workdir();
  static int port();
  // What the server has written to standard error so far.
  static std::string ServerLog();

  // A fresh organization the administrator may act in, for whole lists.
  static int64_t NewOrganization();
  // `stem` with a suffix no other call returns.
  static std::string Unique(const std::string& stem);

  // A request with the token and, when `organization` is set, the
  // organization header.
  static HttpResponse CallRaw(const std::string& token,
                              std::optional<int64_t> organization,
                              const std::string& method,
                              const std::string& target,
                              const std::string& body);
  static HttpResponse Call(const std::string& token,
                           std::optional<int64_t> organization,
                           const std::string& method, const std::string& target,
                           const boost::json::value& body = nullptr);
  // The administrator acting in `organization`.
  static HttpResponse Admin(int64_t organization, const std::string& method,
                            const std::string& target,
                            const boost::json::value& body = nullptr);

  // The `data` of a success envelope with the expected status.
  static boost::json::value Data(const HttpResponse& response,
                                 int status = 200);
  static int64_t IDOf(const HttpResponse& response, int status = 201);
  static std::optional<std::string> Column(const std::string& sql) {
    return db().Scalar(sql);
  }
};

using identitytest::IsFailure;

}  // namespace masterdatatest
