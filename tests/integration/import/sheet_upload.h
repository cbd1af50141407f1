#pragma once

// What the import tests share: sending a sheet as the browser does, and
// the promise of its Idempotency-Key.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdint>
#include <string>

#include "http_client.h"
#include "identity_fixture.h"

namespace importtest {

// POSTs `rows` to `path` as the administrator with `token` acting in
// `organization`, under the Idempotency-Key `key` unless it is empty.
inline testsupport::HttpResponse PostSheet(int port, const std::string& token,
                                           int64_t organization,
                                           const std::string& path,
                                           const boost::json::array& rows,
                                           bool dry_run,
                                           const std::string& key) {
  testsupport::HeaderList headers = identitytest::Bearer(token);
  headers.emplace_back("X-Organization-ID", std::to_string(organization));
  headers.emplace_back("Content-Type", "application/json");
  if (!key.empty()) headers.emplace_back("Idempotency-Key", key);
  return testsupport::Request(port, "POST", path, headers,
                              boost::json::serialize(boost::json::object{
                                  {"rows", rows}, {"dry_run", dry_run}}));
}

// `send(dry_run, key)` under one key: a preview neither writes nor keeps
// the key, the upload answers 201 and its repeat the same answer again.
template <typename Send>
void ExpectAnsweredOnceUnderKey(Send&& send, const std::string& key) {
  EXPECT_EQ(send(true, key).status, 200);
  testsupport::HttpResponse first = send(false, key);
  ASSERT_EQ(first.status, 201) << first.body;
  testsupport::HttpResponse repeat = send(false, key);
  EXPECT_EQ(repeat.status, 201);
  EXPECT_EQ(repeat.body, first.body);
}

}  // namespace importtest
