/*
 * Signs in, seeds data and sends requests for tests that run several server instances on one
 * database. The organization, warehouse and material are written straight to that database, so no
 * instance has handled them before a test's first call. The static ports_ and db_ must be filled
 * by the suite's set-up.
 */
#include "instances_fixture.h"

#include "identity_fixture.h"

namespace instancestest {

void InstancesTest::SetUp() {
  // Too few ports means that the suite's set-up did not finish, and the tests index ports_ without
  // checking.
  if (ports_.size() < kInstances) GTEST_SKIP() << "no instances";
}

std::string InstancesTest::AdminToken(int port) {
  return identitytest::Login(port, "admin", identitytest::kAdminPassword);
}

std::pair<int64_t, int64_t> InstancesTest::StockOrganization(
    const std::string& code) {
  int64_t organization = identitytest::CreateOrganization(*db_, code);
  identitytest::CreateWarehouse(*db_, organization, code + "-W", code + "-L");
  db_->Exec(
      "INSERT INTO materials (organization_id, material_code, name, spec, "
      "unit, status, version) VALUES (" +
      std::to_string(organization) + ", '" + code +
      "-M', '螺栓', 'M8', '个', 'active', 1)");
  // The new organization has just this one material, so its id needs no further condition.
  int64_t material = std::stoll(
      *db_->Scalar("SELECT id FROM materials WHERE organization_id = " +
                   std::to_string(organization)));
  return {organization, material};
}

testsupport::HttpResponse InstancesTest::Call(int port,
                                              const std::string& token,
                                              int64_t organization,
                                              const std::string& method,
                                              const std::string& target,
                                              const json::value& body) {
  testsupport::HeaderList headers = identitytest::Bearer(token);
  headers.emplace_back("X-Organization-ID", std::to_string(organization));
  if (!body.is_null()) headers.emplace_back("Content-Type", "application/json");
  return testsupport::Request(port, method, target, headers,
                              body.is_null() ? "" : json::serialize(body));
}

}  // namespace instancestest
