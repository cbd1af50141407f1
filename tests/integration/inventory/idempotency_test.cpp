// Idempotency-Key on the creating routes: a repeat books nothing and gets
// the first answer byte for byte, another request under the key gets 422,
// malformed keys 400, and parallel repeats book once.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "in_parallel.h"
#include "inventory_fixture.h"

namespace inventorytest {
namespace {

using identitytest::Body;
using testsupport::InParallel;

// Posts raw body strings under chosen Idempotency-Key headers, so that a repeat is byte for byte
// the same request, and counts what an organization has booked. A test usually sends a request,
// repeats it or varies it under the same key, and then compares answers, counts and balances.
class IdempotencyTest : public InventoryTest {
 protected:
  // Appends the key headers just as they are given, so a test can send an empty key or the header
  // twice. The token decides which user sends the request; without one it is the admin.
  static HttpResponse Keyed(int64_t organization, const std::string& path,
                            const std::string& body,
                            const testsupport::HeaderList& keys,
                            const std::string& token = admin()) {
    testsupport::HeaderList headers = identitytest::Bearer(token);
    headers.emplace_back("X-Organization-ID", std::to_string(organization));
    headers.emplace_back("Content-Type", "application/json");
    headers.insert(headers.end(), keys.begin(), keys.end());
    return testsupport::Request(port(), "POST", path, headers, body);
  }
  // The usual case of one well-formed header; wraps the key in a list and hands over to the
  // overload above.
  static HttpResponse Keyed(int64_t organization, const std::string& path,
                            const std::string& body, const std::string& key,
                            const std::string& token = admin()) {
    return Keyed(organization, path, body, {{"Idempotency-Key", key}}, token);
  }

  // Returns a fragment, not a complete JSON text: Lines(7, 2) gives
  // "items":[{"material_id":7,"quantity":2}] and the caller adds the braces and other fields.
  // Inside this class the name hides the Lines type that other tests use for order lines.
  static std::string Lines(int64_t material, int64_t quantity) {
    return R"("items":[{"material_id":)" + std::to_string(material) +
           R"(,"quantity":)" + std::to_string(quantity) + "}]";
  }
  // A complete and valid body for /api/inbound, with fixed handler and supplier, so two calls with
  // equal arguments give identical requests.
  static std::string Receipt(int64_t material, int64_t quantity) {
    return R"({"handler":"h","supplier":"s",)" + Lines(material, quantity) +
           "}";
  }

  // Rows a creation of each route adds, counted in the organization.
  static std::string Booked(int64_t organization) {
    // The four counts come back as one string, for example "2/0/0/2" for two receipts of one line
    // each. One comparison then covers every creating route and the ledger.
    const std::string org = std::to_string(organization);
    return Scalar(
        "SELECT CONCAT((SELECT COUNT(*) FROM inbound_orders WHERE "
        "organization_id = " +
        org +
        "), '/', (SELECT COUNT(*) FROM outbound_orders WHERE "
        "organization_id = " +
        org +
        "), '/', (SELECT COUNT(*) FROM material_applications WHERE "
        "organization_id = " +
        org +
        "), '/', (SELECT COUNT(*) FROM stock_logs WHERE "
        "organization_id = " +
        org + "))");
  }
};

TEST_F(IdempotencyTest, ARepeatBooksNothingAndGetsTheFirstAnswer) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  // Puts 10 units on hand so that the outbound route has something to issue; a refused first
  // request would not keep its key.
  Received(org, {{material, 10}});
  struct Route {
    std::string path, body, other_body;
  };
  // Each other_body changes one field, the quantity, the receiver or the purpose, and is valid by
  // itself. A refusal under the used key can therefore only come from the key.
  const std::vector<Route> routes = {
      {"/api/inbound", Receipt(material, 2), Receipt(material, 3)},
      {"/api/outbound", R"({"receiver":"r",)" + Lines(material, 1) + "}",
       R"({"receiver":"x",)" + Lines(material, 1) + "}"},
      {"/api/applications", R"({"purpose":"p",)" + Lines(material, 1) + "}",
       R"({"purpose":"q",)" + Lines(material, 1) + "}"},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.path);
    // A fresh key per route, so that no route can be answered from another one's stored request.
    const std::string key = Unique("key-");
    HttpResponse first = Keyed(org, route.path, route.body, key);
    ASSERT_EQ(first.status, 201) << first.body;
    std::string booked = Booked(org);
    std::string on_hand = OnHand(org, material);

    // The status must be repeated too: the client sees 201 as if the order had just been created,
    // although nothing is booked.
    HttpResponse again = Keyed(org, route.path, route.body, key);
    EXPECT_EQ(again.status, 201);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(again.Header("Content-Type"), first.Header("Content-Type"));
    // The key as a structured field string is the same key.
    HttpResponse quoted = Keyed(org, route.path, route.body, "\"" + key + "\"");
    EXPECT_EQ(quoted.body, first.body);

    // Same key, same route, different content: this must neither replay the first answer nor book
    // the new body.
    HttpResponse other = Keyed(org, route.path, route.other_body, key);
    EXPECT_EQ(other.status, 422) << other.body;
    EXPECT_EQ(Body(other)["message"],
              "Idempotency-Key was already used for a different request");
    // Checked after all three further requests, so it covers the plain repeat, the quoted key and
    // the 422. For the inbound route a second booking would turn the order count from 2 into 3,
    // the first being the setup receipt.
    EXPECT_EQ(Booked(org), booked);
    EXPECT_EQ(OnHand(org, material), on_hand);

    // The key belongs to its organization: elsewhere it books anew.
    if (route.path == "/api/applications") {
      // The body has to name a material of the other organization, so it differs from the first
      // one. If keys were shared between organizations, this would answer 422 instead of 201.
      EXPECT_EQ(Keyed(org_b(), route.path,
                      R"({"purpose":"p",)" +
                          Lines(NewStockMaterial(org_b()), 1) + "}",
                      key)
                    .status,
                201);
    }
  }
}

TEST_F(IdempotencyTest, MalformedKeysAreRefusedAndBookNothing) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  const std::string body = Receipt(material, 1);
  // Covers the ways a key can fail: empty, one character over the limit, a space, a non-ASCII
  // letter, a quoted string that is not closed, is empty or has a bad escape, and two headers at
  // once.
  const std::vector<testsupport::HeaderList> malformed = {
      {{"Idempotency-Key", ""}},
      {{"Idempotency-Key", std::string(256, 'k')}},
      {{"Idempotency-Key", "two words"}},
      {{"Idempotency-Key", "schlüssel"}},
      {{"Idempotency-Key", "\"unterminated"}},
      {{"Idempotency-Key", "\"\""}},
      {{"Idempotency-Key", "\"bad\\escape\""}},
      {{"Idempotency-Key", "a"}, {"Idempotency-Key", "b"}},
  };
  for (const testsupport::HeaderList& keys : malformed) {
    // Cut to 40 characters so that the key of 256 does not flood the output of a failure.
    SCOPED_TRACE(keys.front().second.substr(0, 40));
    HttpResponse refused = Keyed(org, "/api/inbound", body, keys);
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_EQ(Body(refused)["message"],
              "Idempotency-Key must be 1 to 255 visible ASCII characters");
  }
  // "none" stands for a material without any balance row, unlike "0", which is a row that has been
  // emptied. So not one of the refused receipts got as far as the balance.
  EXPECT_EQ(OnHand(org, material), "none");
  // 255 characters is the longest key accepted, the counterpart of the refused 256.
  EXPECT_EQ(Keyed(org, "/api/inbound", body, std::string(255, 'k')).status,
            201);
  // Inside a quoted string, escaped quotes and a space are allowed, although the unquoted "two
  // words" was refused above.
  EXPECT_EQ(Keyed(org, "/api/inbound", body, "\"with \\\"quotes\\\" \"").status,
            201);
  // Two different accepted keys with the same body are two orders of one unit each: a repeat is
  // recognised by its key, not by its content.
  EXPECT_EQ(OnHand(org, material), "2");
}

// Only a booked creation keeps its key: a refusal may be sent again once
// the stock is there.
TEST_F(IdempotencyTest, ARefusedCreationKeepsNoKey) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  const std::string body = R"({"receiver":"r",)" + Lines(material, 3) + "}";
  const std::string key = Unique("refused-");
  // Nothing is on hand yet, so the issue of 3 is refused for lack of stock.
  EXPECT_EQ(Keyed(org, "/api/outbound", body, key).status, 400);
  Received(org, {{material, 3}});
  EXPECT_EQ(Keyed(org, "/api/outbound", body, key).status, 201);
  // The stock of 3 is used up by the request before, so a real second booking would be refused. A
  // 201 here can only be the replay.
  EXPECT_EQ(Keyed(org, "/api/outbound", body, key).status, 201);
  EXPECT_EQ(OnHand(org, material), "0");
}

TEST_F(IdempotencyTest, ParallelRepeatsBookOnce) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  const std::string body = Receipt(material, 5);
  const std::string key = Unique("parallel-");
  std::mutex mutex;
  // Bodies grouped by status, since how many clients get 201 and how many 409 depends on timing.
  std::map<int, std::vector<std::string>> answers;
  InParallel(8, [&](int) {
    HttpResponse response = Keyed(org, "/api/inbound", body, key);
    std::lock_guard lock(mutex);
    answers[response.status].push_back(response.body);
  });
  // Means at least one 201, not exactly one, because a map counts a key once. It has to stop the
  // test, as the loop below relies on a first body for 201.
  ASSERT_EQ(answers.count(201), 1u) << answers.begin()->second.front();
  // A repeat that arrives while the first request is still running may be refused with 409; one
  // that arrives later gets the stored answer.
  for (const auto& [status, bodies] : answers) {
    EXPECT_TRUE(status == 201 || status == 409) << status << bodies.front();
  }
  for (const std::string& replayed : answers[201]) {
    EXPECT_EQ(replayed, answers[201].front());
  }
  // One receipt of 5, however many clients were told 201. A second booking would show 10.
  EXPECT_EQ(OnHand(org, material), "5");
  EXPECT_EQ(Count("FROM inbound_orders WHERE organization_id = " +
                  std::to_string(org)),
            "1");
}

// A key lives for 24 hours: older, the request books anew and the key
// replays the new answer; the organization's other expired keys go too.
TEST_F(IdempotencyTest, AKeyExpiresAfterADay) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  const std::string body = Receipt(material, 2);
  const std::string key = Unique("day-");
  const std::string stale = Unique("stale-");
  HttpResponse first = Keyed(org, "/api/inbound", body, key);
  ASSERT_EQ(first.status, 201) << first.body;
  // Two receipts of 2 under different keys, hence the 4 on hand expected until a key is renewed.
  ASSERT_EQ(Keyed(org, "/api/inbound", body, stale).status, 201);
  // Ends inside an open SQL quote: whoever uses it appends the key and the closing quote.
  const std::string of_key = " WHERE organization_id = " + std::to_string(org) +
                             " AND idempotency_key = '";
  // Ages a key by rewriting its stored creation time, given as an SQL expression, so that the test
  // need not wait a day.
  auto created = [&](const std::string& which, const std::string& at) {
    db().Exec("UPDATE idempotency_keys SET created_at = " + at + of_key +
              which + "'");
  };
  // Two days old and not used again: it is there to be cleared away when the other key is renewed.
  created(stale, "NOW() - INTERVAL 2 DAY");

  // One minute short of a day, so the key still replays. The minute leaves the request time to
  // arrive before the key really expires.
  created(key, "NOW() - INTERVAL 1 DAY + INTERVAL 1 MINUTE");
  EXPECT_EQ(Keyed(org, "/api/inbound", body, key).body, first.body);
  EXPECT_EQ(OnHand(org, material), "4");

  // One second past the day, so from here on the key counts as expired.
  created(key, "NOW() - INTERVAL 1 DAY - INTERVAL 1 SECOND");
  {
    // Another request renewing the expired key holds it: a repeat does not
    // wait for it and books nothing.
    auto renewing = db().Session();
    renewing->Exec("BEGIN");
    // The row lock belongs to this separate session and lasts until its transaction ends, just as
    // if another request were in the middle of renewing the key.
    renewing->Scalar("SELECT id FROM idempotency_keys" + of_key + key +
                     "' FOR UPDATE");
    // Sent while the lock is still held, and the rollback comes only after the answer. A request
    // that waited for the row would be stuck here until the database gave up on the lock.
    HttpResponse held = Keyed(org, "/api/inbound", body, key);
    EXPECT_EQ(held.status, 409) << held.body;
    EXPECT_EQ(MessageOf(held),
              "a request with this Idempotency-Key is still being processed");
    // Releases the row without changing it, so the key is still expired for the renewal below.
    renewing->Exec("ROLLBACK");
  }
  EXPECT_EQ(OnHand(org, material), "4");

  // The same request now books a second order of 2, which takes the balance from 4 to 6.
  HttpResponse renewed = Keyed(org, "/api/inbound", body, key);
  ASSERT_EQ(renewed.status, 201) << renewed.body;
  EXPECT_NE(renewed.body, first.body);
  // Under the renewed key the new answer is replayed; the old one is no longer given out.
  EXPECT_EQ(Keyed(org, "/api/inbound", body, key).body, renewed.body);
  EXPECT_EQ(OnHand(org, material), "6");
  // No request named this key again, so it was removed as a side effect of the renewal.
  EXPECT_EQ(Count("FROM idempotency_keys" + of_key + stale + "'"), "0");
}

TEST_F(IdempotencyTest, TheSameKeyFromAnotherUserBooksSeparately) {
  int64_t org = NewStockOrganization();
  // The member needs access to the new organization before sending requests there. Memberships go
  // by user id, so the id is looked up by name.
  identitytest::AddMembership(
      db(),
      std::stoll(Scalar("SELECT id FROM users WHERE username = '" +
                        member_name() + "'")),
      org, false);
  int64_t material = NewStockMaterial(org);
  const std::string body = Receipt(material, 2);
  const std::string key = Unique("shared-");
  HttpResponse admins = Keyed(org, "/api/inbound", body, key);
  HttpResponse members = Keyed(org, "/api/inbound", body, key, member());
  ASSERT_EQ(admins.status, 201) << admins.body;
  ASSERT_EQ(members.status, 201) << members.body;
  // Both users sent identical bodies under the same key. Different answers show that two orders
  // were made and neither user was given the other's.
  EXPECT_NE(members.body, admins.body);
  // Each user's repeat finds that user's own answer, and the balance stays at 2 + 2 = 4.
  EXPECT_EQ(Keyed(org, "/api/inbound", body, key).body, admins.body);
  EXPECT_EQ(Keyed(org, "/api/inbound", body, key, member()).body, members.body);
  EXPECT_EQ(OnHand(org, material), "4");
}

// The first request is held on the balance row by a transaction of the
// test; the repeat sent meanwhile gets the first answer or 409, never an
// error, and the order is booked once.
TEST_F(IdempotencyTest, ARepeatWhileTheFirstIsRunningBooksOnce) {
  int64_t org = NewStockOrganization();
  int64_t material = NewStockMaterial(org);
  Received(org, {{material, 10}});
  const std::string body = R"({"receiver":"r",)" + Lines(material, 4) + "}";
  const std::string key = Unique("running-");
  // A session of its own keeps the balance row locked while the requests run on the server's
  // connections. The first request needs this row for its deduction and so stops in the middle of
  // its transaction.
  auto holder = db().Session();
  holder->Exec("BEGIN");
  holder->Scalar(
      "SELECT on_hand FROM inventory_balances WHERE organization_id = " +
      std::to_string(org) + " AND material_id = " + std::to_string(material) +
      " FOR UPDATE");
  HttpResponse first, repeat;
  // Atomic because the test thread reads the flags while the requests run. The two responses are
  // plain objects and may be read only after the joins.
  std::atomic<bool> first_answered{false}, repeat_answered{false};
  std::thread first_request([&] {
    first = Keyed(org, "/api/outbound", body, key);
    first_answered = true;
  });
  // Makes sure the first request has reached the locked row before the repeat is sent. The flag
  // covers a first request that answers without waiting.
  AwaitWaiting("UPDATE inventory_balances", first_answered);
  std::thread repeat_request([&] {
    repeat = Keyed(org, "/api/outbound", body, key);
    repeat_answered = true;
  });
  // The repeat waits for the first's key, or answers at once.
  AwaitWaiting("INSERT INTO idempotency_keys", repeat_answered);
  // Taken before the commit: afterwards the first request may finish at any moment and the flag
  // would prove nothing.
  const bool first_was_held = !first_answered;
  // The holder changed no data; committing just frees the row and lets the first request go on.
  holder->Exec("COMMIT");
  // Both threads are joined before any check that can leave the test, since destroying a
  // std::thread that is still joinable ends the whole program.
  first_request.join();
  repeat_request.join();
  EXPECT_TRUE(first_was_held) << first.status << first.body;
  ASSERT_EQ(first.status, 201) << first.body;
  // Either answer is allowed, depending on whether the repeat met the running request or its
  // finished result. What is fixed is that a success repeats the first answer.
  if (repeat.status == 409) {
    EXPECT_EQ(MessageOf(repeat),
              "a request with this Idempotency-Key is still being processed");
  } else {
    EXPECT_EQ(repeat.status, 201) << repeat.body;
    EXPECT_EQ(repeat.body, first.body);
  }
  // 10 - 4 = 6; a second booking would have left 2.
  EXPECT_EQ(OnHand(org, material), "6");
  EXPECT_EQ(Count("FROM outbound_orders WHERE organization_id = " +
                  std::to_string(org)),
            "1");
}

}  // namespace
}  // namespace inventorytest
