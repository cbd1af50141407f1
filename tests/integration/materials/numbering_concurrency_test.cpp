// Parallel creations over HTTP: numbering, duplicate codes and the pool.
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "in_parallel.h"
#include "material_fixture.h"

namespace materialtest {
namespace {

using identitytest::Body;

// Runs `work(i)` on `count` threads at once.
using testsupport::InParallel;

// Races many HTTP creations against one code rule to check that no number is handed out twice,
// that a losing client gets the duplicate-code refusal, and that waiting creations don't starve
// the connection pool. The tests share one shape: set up a category, fire requests through
// InParallel with results stored by thread index, then compare those results with what the
// database holds. MessageOf supplies the response text that separates a lost race from other
// failures, giving an empty string when the message is not a string.
std::string MessageOf(const HttpResponse& response) {
  json::object body = Body(response);
  return body["message"].is_string() ? std::string(body["message"].as_string())
                                     : std::string();
}

// With 16 clients starting at 101, the stored codes have to be exactly the prefix plus 0101 to
// 0116, with no gap or repeat, and the counter has to end at 117.
TEST_F(MaterialTest, ParallelClientsNumberWithFreshPreviews) {
  constexpr int kClients = 16;
  int64_t category = NewCategories(org_a()).sub;
  std::string prefix = Unique("CC") + "-";
  int64_t rule = NewRule(org_a(), category, prefix, 4, 101);

  std::vector<std::string> codes(kClients);
  std::atomic<int> failures{0};
  InParallel(kClients, [&](int i) {
    // Another client can use the previewed number before this creation arrives, so a duplicate
    // refusal leads to a new preview and another try, up to 200 times.
    for (int attempt = 0; attempt < 200; ++attempt) {
      std::string preview = Preview(org_a(), category);
      HttpResponse r = CreateMaterial(
          org_a(), MaterialBody(category, preview, "c" + std::to_string(i)));
      if (r.status == 201) {
        // Threads write to their own element of a presized vector, so no lock is needed.
        codes[i] = Body(r)["data"].at("material_code").as_string();
        return;
      }
      // Any answer other than 201 or the duplicate refusal ends the retries and is counted below
      // as a failure.
      if (r.status != 400 || MessageOf(r) != kDuplicateCode) break;
    }
    ++failures;
  });

  EXPECT_EQ(failures, 0);
  std::set<std::string> distinct(codes.begin(), codes.end());
  std::set<std::string> expected;
  for (int n = 101; n < 101 + kClients; ++n) {
    // One literal zero pads to the rule's four digits because 101 to 116 all have three digits.
    expected.insert(prefix + "0" + std::to_string(n));
  }
  EXPECT_EQ(distinct, expected);
  EXPECT_EQ(Scalar("SELECT next_sequence FROM code_rules WHERE id = " +
                   std::to_string(rule)),
            std::to_string(101 + kClients));
}

// All eight clients send the same preview. One gets the code and moves the counter from 1 to 2;
// the other seven must be refused, not given the next number.
TEST_F(MaterialTest, OneStalePreviewGetsItsCodeOnce) {
  constexpr int kClients = 8;
  int64_t category = NewCategories(org_a()).sub;
  std::string prefix = Unique("SP") + "-";
  int64_t rule = NewRule(org_a(), category, prefix, 4);
  std::string preview = Preview(org_a(), category);

  std::vector<int> statuses(kClients);
  std::vector<std::string> messages(kClients);
  InParallel(kClients, [&](int i) {
    HttpResponse r = CreateMaterial(org_a(), MaterialBody(category, preview));
    statuses[i] = r.status;
    messages[i] = MessageOf(r);
  });

  int created = 0;
  for (int i = 0; i < kClients; ++i) {
    if (statuses[i] == 201) {
      ++created;
    } else {
      EXPECT_EQ(statuses[i], 400);
      EXPECT_EQ(messages[i], kDuplicateCode);
    }
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM materials WHERE material_code LIKE '" +
                   prefix + "%'"),
            "1");
  EXPECT_EQ(Scalar("SELECT next_sequence FROM code_rules WHERE id = " +
                   std::to_string(rule)),
            "2");
}

TEST_F(MaterialTest, SameHandTypedCodeInParallelIsCreatedOnce) {
  int64_t category = NewCategories(org_a()).sub;
  // Ten rounds with a new code give the two requests more chances to overlap.
  for (int round = 0; round < 10; ++round) {
    std::string code = Unique("SAME");
    std::vector<int> statuses(2);
    std::vector<std::string> messages(2);
    InParallel(2, [&](int i) {
      HttpResponse r = CreateMaterial(org_a(), MaterialBody(category, code));
      statuses[i] = r.status;
      messages[i] = MessageOf(r);
    });
    // Either thread may win, so the statuses are compared without regard to order.
    std::multiset<int> seen(statuses.begin(), statuses.end());
    EXPECT_EQ(seen, (std::multiset<int>{201, 400})) << code;
    for (int i = 0; i < 2; ++i) {
      if (statuses[i] == 400) {
        EXPECT_EQ(messages[i], kDuplicateCode);
      }
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM materials WHERE material_code = '" +
                     code + "'"),
              "1");
  }
}

// Creations in a numbered category queue on the rule's row lock while each
// holds one pool connection; more of them than the pool has connections
// still all finish, since none waits for a second connection.
TEST_F(MaterialTest, MoreParallelCreationsThanPoolConnectionsAllFinish) {
  constexpr int kCreations = 60;
  int64_t category = NewCategories(org_a()).sub;
  std::string prefix = Unique("PL") + "-";
  NewRule(org_a(), category, prefix, 4);
  int64_t plain = NewCategories(org_a()).sub;

  std::vector<int> statuses(kCreations);
  auto start = std::chrono::steady_clock::now();
  InParallel(kCreations, [&](int i) {
    // Indexes divisible by 3 go to the category without a rule, so 20 creations skip numbering
    // while 40 go to the numbered category. The "H" keeps these codes unlike a preview, and the
    // index keeps them distinct, so all 60 can expect 201.
    json::object body =
        MaterialBody(i % 3 == 0 ? plain : category,
                     prefix + "H" + std::to_string(i), "p" + std::to_string(i));
    statuses[i] = CreateMaterial(org_a(), body).status;
  });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(statuses, std::vector<int>(kCreations, 201));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM materials WHERE material_code LIKE '" +
                   prefix + "H%'"),
            std::to_string(kCreations));
}

}  // namespace
}  // namespace materialtest
