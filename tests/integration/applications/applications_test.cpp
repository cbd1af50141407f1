// Material requests: filing, listing, cancelling, rejecting and approving,
// over real HTTP against the real server and database.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <future>
#include <string>
#include <tuple>
#include <vector>

#include "material_fixture.h"

namespace {

using masterdatatest::HttpResponse;
using masterdatatest::IsFailure;
namespace json = boost::json;

// Helpers build materials, stock and applications through the API, and tests compare the answers
// with rows read by SQL. The member files and cancels in org_a, the administrator approves and
// rejects. Since org_a is shared between tests, they find their rows there by application or
// material id; tests that count an organization's orders or applications create a new organization
// first.
class ApplicationTest : public materialtest::MaterialTest {
 protected:
  // An active material of `organization`; its id.
  static int64_t NewMaterial(int64_t organization,
                             const std::string& name = "螺栓") {
    // Each material gets new categories and a unique code, so calls may repeat the same name
    // within one organization.
    Categories categories = NewCategories(organization);
    json::object material = Created(
        organization, MaterialBody(categories.sub, Unique("AP-MAT-"), name));
    return material.at("id").as_int64();
  }

  // Keeps the order and the repeats of its input: Items({{b, 2}, {a, 3}, {b, 1}}) gives three
  // lines, with b in the first and the last.
  static json::value Items(
      std::initializer_list<std::pair<int64_t, int>> items) {
    json::array list;
    for (auto [material, quantity] : items) {
      // Boost.JSON turns a braced list whose elements are all pairs starting with a string into an
      // object, so this appends one object and not nested arrays.
      list.push_back({{"material_id", material}, {"quantity", quantity}});
    }
    return list;
  }

  // Returns the answer unchecked, so that refusals and successes can go through the same helper.
  static HttpResponse File(const std::string& token, int64_t organization,
                           const json::value& body) {
    return Call(token, organization, "POST", "/api/applications", body);
  }

  // A pending application of the member in org_a; its id.
  static int64_t FileOne(int64_t material, int quantity = 1) {
    // Filed by the member, who is therefore the one user able to cancel it; approving or rejecting
    // it takes the administrator.
    HttpResponse filed =
        File(member(), org_a(),
             {{"purpose", "维修"}, {"items", Items({{material, quantity}})}});
    return IDOf(filed);
  }

  static std::string Path(int64_t id, const std::string& action) {
    return "/api/applications/" + std::to_string(id) + "/" + action;
  }

  // A new organization with its warehouse and location, and materials
  // received there in these quantities; the materials' ids.
  struct Stocked {
    int64_t organization = 0;
    std::vector<int64_t> materials;
  };
  // The materials come back in the order of on_hand: for {10, 5, 1}, materials[0] has 10 in stock
  // and materials[2] has 1. Warehouse and location are created before the receipt, which names
  // neither of them.
  static Stocked StockedOrganization(const std::vector<int>& on_hand) {
    Stocked stocked;
    stocked.organization = NewOrganization();
    int64_t warehouse =
        IDOf(Admin(stocked.organization, "POST", "/api/warehouses",
                   json::object{{"code", Unique("W")}, {"name", "主仓"}}));
    // EXPECT and not ASSERT, because gtest's fatal assertions work only in functions that return
    // void. A failure here is recorded and the helper goes on.
    EXPECT_EQ(
        Admin(stocked.organization, "POST",
              "/api/warehouses/" + std::to_string(warehouse) + "/locations",
              json::object{{"code", Unique("L")}, {"name", "A区"}})
            .status,
        201);
    json::array lines;
    for (int quantity : on_hand) {
      int64_t material = NewMaterial(stocked.organization);
      stocked.materials.push_back(material);
      lines.push_back({{"material_id", material}, {"quantity", quantity}});
    }
    HttpResponse received = Admin(
        stocked.organization, "POST", "/api/inbound",
        json::object{
            {"handler", "张三"}, {"supplier", "供应商"}, {"items", lines}});
    EXPECT_EQ(received.status, 201) << received.body;
    return stocked;
  }

  // Adds up all balance rows of the material. MySQL's SUM gives a decimal, and the cast makes it
  // plain integer text such as "10", which the tests compare as a string or pass to stoll.
  static std::string OnHand(int64_t material) {
    return Scalar(
        "SELECT CAST(SUM(on_hand) AS SIGNED) FROM inventory_balances WHERE "
        "material_id = " +
        std::to_string(material));
  }

  // Reads the table directly, so a test sees the stored state and not what an answer claims.
  static std::string Status(int64_t id) {
    return Scalar("SELECT status FROM material_applications WHERE id = " +
                  std::to_string(id));
  }
};

TEST_F(ApplicationTest, CreationChecksItemsBeforeAnyLookup) {
  int64_t material = NewMaterial(org_a());
  // A real material, but of org_b. A request in org_a must be refused with the same text as for
  // the id 999999999, so the answer does not tell that the material exists elsewhere.
  int64_t foreign = NewMaterial(org_b());
  int64_t obsolete = NewMaterial(org_a());
  ASSERT_EQ(Admin(org_a(), "POST",
                  "/api/materials/" + std::to_string(obsolete) + "/obsolete")
                .status,
            200);
  // The table already holds applications of other tests, so the check at the end compares with
  // this count and not with 0.
  std::string before = Scalar("SELECT COUNT(*) FROM material_applications");

  struct Case {
    json::value body;
    std::string message;  // empty: any validation text
  };
  // The first four bodies fail on their shape: no lines, no list, a quantity of 0, no material.
  // The next one puts a valid line before the foreign one, so a refusal on the second line must
  // also leave nothing of the first behind.
  std::vector<Case> cases = {
      {{{"items", json::array()}}, ""},
      {json::object{{"purpose", "x"}}, ""},
      {{{"items", Items({{material, 0}})}}, ""},
      {{{"items", json::array{{{"quantity", 1}}}}}, ""},
      {{{"items", Items({{material, 1}, {foreign, 1}})}}, "material not found"},
      {{{"items", Items({{999999999, 1}})}}, "material not found"},
      {{{"items", Items({{obsolete, 2}})}}, "material is obsolete"},
  };
  for (const Case& c : cases) {
    HttpResponse answer = File(member(), org_a(), c.body);
    EXPECT_EQ(answer.status, 400) << json::serialize(c.body);
    if (!c.message.empty()) {
      EXPECT_TRUE(IsFailure(answer, 400, c.message)) << answer.body;
    }
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM material_applications"), before);
}

TEST_F(ApplicationTest, ANewApplicationIsPendingWithItsNumberAndItems) {
  int64_t bolt = NewMaterial(org_a(), "螺栓");
  int64_t nut = NewMaterial(org_a(), "螺母");
  // The nut is created after the bolt, requested before it and then requested again. Sorting by
  // material id or merging equal lines would therefore change the result checked below.
  HttpResponse filed =
      File(member(), org_a(),
           {{"purpose", "产线维修"},
            {"items", Items({{nut, 3}, {bolt, 2}, {nut, 1}})}});
  json::object application = Data(filed, 201).as_object();
  int64_t id = application.at("id").as_int64();
  char number[32];
  // The id is padded with zeros to eight digits, so id 42 becomes AP-00000042; a longer id would
  // simply take more room. The cast matches %lld on platforms where int64_t is long.
  std::snprintf(number, sizeof number, "AP-%08lld", static_cast<long long>(id));
  EXPECT_EQ(application.at("application_no").as_string(), number);
  EXPECT_EQ(application.at("status").as_string(), "pending");
  EXPECT_EQ(application.at("username").as_string(), member_name());
  EXPECT_EQ(application.at("purpose").as_string(), "产线维修");
  // While the application is pending these keys are absent, not null.
  EXPECT_FALSE(application.contains("rejection_reason"));
  EXPECT_FALSE(application.contains("approved_by"));
  const json::array& items = application.at("items").as_array();
  ASSERT_EQ(items.size(), 3u);  // repeats stay separate, in request order
  EXPECT_EQ(items[0].at("material_id").as_int64(), nut);
  EXPECT_EQ(items[0].at("material_name").as_string(), "螺母");
  EXPECT_EQ(items[0].at("quantity").as_int64(), 3);
  EXPECT_EQ(items[1].at("material_id").as_int64(), bolt);
  EXPECT_FALSE(items[1].at("material_code").as_string().empty());
  EXPECT_EQ(items[2].at("quantity").as_int64(), 1);
}

TEST_F(ApplicationTest, OnlyTheRequesterCancelsAndOnlyOnce) {
  int64_t id = FileOne(NewMaterial(org_a()));
  // Being an administrator does not replace being the requester: this one is refused although the
  // application is still pending.
  EXPECT_TRUE(IsFailure(Admin(org_a(), "POST", Path(id, "cancel")), 400,
                        "cannot cancel others' applications"));
  EXPECT_EQ(Call(member(), org_a(), "POST", Path(id, "cancel")).status, 200);
  EXPECT_EQ(Status(id), "cancelled");
  EXPECT_TRUE(IsFailure(Call(member(), org_a(), "POST", Path(id, "cancel")),
                        400, "cannot cancel application"));
  // 0 is readable as an id and merely matches no application, hence 404; "x1" is no number at all
  // and gives 400.
  EXPECT_TRUE(IsFailure(Call(member(), org_a(), "POST", Path(0, "cancel")), 404,
                        "application not found"));
  EXPECT_TRUE(
      IsFailure(Call(member(), org_a(), "POST", "/api/applications/x1/cancel"),
                400, "invalid application id"));
  // Another organization's id is not found there.
  EXPECT_TRUE(IsFailure(Admin(org_b(), "POST", Path(id, "approve")), 404,
                        "application not found"));
}

TEST_F(ApplicationTest, AdministratorsAloneListAllApproveAndReject) {
  int64_t id = FileOne(NewMaterial(org_a()));
  EXPECT_TRUE(IsFailure(Call(member(), org_a(), "GET", "/api/applications"),
                        401, "admin only"));
  EXPECT_TRUE(IsFailure(Call(member(), org_a(), "POST", Path(id, "approve")),
                        401, "admin only"));
  // A reason is sent along, so that the refusal can come only from the role and not from a missing
  // reason.
  EXPECT_TRUE(IsFailure(Call(member(), org_a(), "POST", Path(id, "reject"),
                             json::object{{"reason", "no"}}),
                        401, "admin only"));
  // The id is checked before the role.
  EXPECT_TRUE(IsFailure(
      Call(member(), org_a(), "POST", "/api/applications/abc/approve"), 400,
      "invalid application id"));
  // Confirms that neither the refused approval nor the refused rejection changed anything.
  EXPECT_EQ(Status(id), "pending");
}

TEST_F(ApplicationTest, RejectionNeedsAReasonAndEndsTheApplication) {
  int64_t id = FileOne(NewMaterial(org_a()));
  // Null, no reason and an empty reason are all refused. The application must survive the three
  // attempts as pending, or the proper rejection after the loop would fail.
  for (const json::value& body :
       {json::value(nullptr), json::value(json::object{}),
        json::value(json::object{{"reason", ""}})}) {
    EXPECT_TRUE(IsFailure(Admin(org_a(), "POST", Path(id, "reject"), body), 400,
                          "rejection reason is required"));
  }
  ASSERT_EQ(Admin(org_a(), "POST", Path(id, "reject"),
                  json::object{{"reason", "库存紧张"}})
                .status,
            200);
  // The suite's other tests filed applications too; pick this one out.
  const json::value listed =
      Data(Call(member(), org_a(), "GET", "/api/applications/my?limit=100"));
  // Stays empty if the id is not in the list. The assertion after the loop then ends the test
  // before at() throws on a missing key.
  json::object rejected;
  for (const json::value& item : listed.at("items").as_array()) {
    if (item.at("id").as_int64() == id) rejected = item.as_object();
  }
  ASSERT_FALSE(rejected.empty()) << "application " << id << " not listed";
  EXPECT_EQ(rejected.at("status").as_string(), "rejected");
  EXPECT_EQ(rejected.at("rejection_reason").as_string(), "库存紧张");
  // The reason goes with both actions, so the second rejection fails on the state of the
  // application and not on its input.
  for (const std::string action : {"approve", "reject"}) {
    EXPECT_TRUE(IsFailure(Admin(org_a(), "POST", Path(id, action),
                                json::object{{"reason", "again"}}),
                          400, "application is not pending"));
  }
  EXPECT_TRUE(IsFailure(Call(member(), org_a(), "POST", Path(id, "cancel")),
                        400, "cannot cancel application"));
}

TEST_F(ApplicationTest, ApprovalWithoutIssueMovesNoStock) {
  int64_t material = NewMaterial(org_a());
  // The stock of 10 covers the 4 and the three single pieces requested below, so unchanged stock
  // cannot be put down to a shortage. The log count of 0 at the end also relies on AddBalance
  // writing no log row.
  AddBalance(org_a(), material, "10");
  int64_t id = FileOne(material, 4);
  // An empty body, one that is not JSON and one with the wrong type all approve without issuing.
  // Every round files its own application, since an approved one cannot be approved again.
  for (const std::string body : {"", "not json", R"({"auto_outbound":"x"})"}) {
    int64_t pending = FileOne(material, 1);
    // Sends the text exactly as it is; "not json" could not be sent as a JSON value.
    testsupport::HttpResponse approved =
        CallRaw(admin(), org_a(), "POST", Path(pending, "approve"), body);
    EXPECT_EQ(approved.status, 200) << body << approved.body;
  }
  ASSERT_EQ(Admin(org_a(), "POST", Path(id, "approve"),
                  json::object{{"auto_outbound", false}})
                .status,
            200);
  EXPECT_EQ(Status(id), "approved");
  EXPECT_NE(Scalar("SELECT approved_by FROM material_applications WHERE id = " +
                   std::to_string(id)),
            "0");
  // Counting by material covers all four approvals of this test at once.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM stock_logs WHERE material_id = " +
                   std::to_string(material)),
            "0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM outbound_orders o JOIN "
                   "outbound_items i ON i.outbound_order_id = o.id WHERE "
                   "i.material_id = " +
                   std::to_string(material)),
            "0");
}

TEST_F(ApplicationTest, ApprovalWithIssueMovesEverythingOrNothing) {
  // The amounts fix the outcomes below: a has 10, b has 5 and c has 1.
  Stocked stocked = StockedOrganization({10, 5, 1});
  int64_t org = stocked.organization;
  auto [a, b, c] = std::tuple(stocked.materials[0], stocked.materials[1],
                              stocked.materials[2]);
  // The organization is new, so its orders start from 0 and absolute counts can be expected.
  auto outbound_count = [&] {
    return Scalar(
        "SELECT COUNT(*) FROM outbound_orders WHERE "
        "organization_id = " +
        std::to_string(org));
  };
  // Counts the log rows tied to one application; each issued line is expected to leave its own
  // row.
  auto out_logs = [&](int64_t application) {
    return Scalar(
        "SELECT COUNT(*) FROM stock_logs WHERE type = 'out' AND "
        "related_order_type = 'application' AND related_order_id "
        "= " +
        std::to_string(application));
  };

  // One of three lines short: nothing changes.
  int64_t short_one =
      IDOf(File(admin(), org, {{"items", Items({{b, 2}, {c, 2}, {a, 1}})}}));
  // Only c is short, with 2 wanted and 1 there. It is the middle line, so b's line, which could be
  // met, comes before it and must not stay issued: b is still 5 and no order or log row remains.
  EXPECT_TRUE(IsFailure(Admin(org, "POST", Path(short_one, "approve"),
                              json::object{{"auto_outbound", true}}),
                        400, "库存不足"));
  // The change of status is undone as well, so the failed issue does not leave an approved
  // application.
  EXPECT_EQ(Status(short_one), "pending");
  EXPECT_EQ(OnHand(a), "10");
  EXPECT_EQ(OnHand(b), "5");
  EXPECT_EQ(outbound_count(), "0");
  EXPECT_EQ(out_logs(short_one), "0");

  // Lines in any order, a material twice: all issued in one go.
  int64_t id =
      IDOf(File(admin(), org, {{"items", Items({{b, 2}, {a, 3}, {b, 1}})}}));
  ASSERT_EQ(Admin(org, "POST", Path(id, "approve"),
                  json::object{{"auto_outbound", true}})
                .status,
            200);
  EXPECT_EQ(Status(id), "approved");
  // a goes from 10 to 7. b appears in two lines of 2 and 1, and both are taken from its 5, leaving
  // 2.
  EXPECT_EQ(OnHand(a), "7");
  EXPECT_EQ(OnHand(b), "2");
  EXPECT_EQ(outbound_count(), "1");
  // Three lines make one order but three log rows; the two lines for b are not merged.
  EXPECT_EQ(out_logs(id), "3");
  // This is the organization's only order, so the first entry must be it.
  json::object order = Data(Admin(org, "GET", "/api/outbound"))
                           .at("items")
                           .as_array()[0]
                           .as_object();
  // The name is read through approved_by, which ties the order to the recorded approver. The
  // administrator filed this application as well as approving it, so handler, operator and
  // receiver are all the same name here.
  std::string admin_name = Scalar(
      "SELECT username FROM users WHERE id = (SELECT approved_by FROM "
      "material_applications WHERE id = " +
      std::to_string(id) + ")");
  EXPECT_EQ(order.at("handler").as_string(), admin_name);
  EXPECT_EQ(order.at("operator").as_string(), admin_name);
  EXPECT_EQ(order.at("receiver").as_string(), admin_name);
  EXPECT_TRUE(order.at("outbound_no").as_string().starts_with("OUT-"));

  // Already approved: refused, nothing issued twice.
  EXPECT_TRUE(IsFailure(Admin(org, "POST", Path(id, "approve"),
                              json::object{{"auto_outbound", true}}),
                        400, "application is not pending"));
  EXPECT_EQ(outbound_count(), "1");
}

TEST_F(ApplicationTest, IssueWithoutAWarehouseIsAConflict) {
  // This organization gets a material but no warehouse. The answer is 409, unlike the 400 for a
  // warehouse that has too little, and the application stays pending.
  int64_t org = NewOrganization();
  int64_t id =
      IDOf(File(admin(), org, {{"items", Items({{NewMaterial(org), 1}})}}));
  HttpResponse answer = Admin(org, "POST", Path(id, "approve"),
                              json::object{{"auto_outbound", true}});
  EXPECT_EQ(answer.status, 409) << answer.body;
  EXPECT_EQ(Status(id), "pending");
}

TEST_F(ApplicationTest, ParallelApprovalsIssueOnce) {
  Stocked stocked = StockedOrganization({3});
  int64_t org = stocked.organization;
  int64_t material = stocked.materials[0];
  // Two applications for the same goods; stock for one of them only.
  int64_t first = IDOf(File(admin(), org, {{"items", Items({{material, 3}})}}));
  int64_t second =
      IDOf(File(admin(), org, {{"items", Items({{material, 2}})}}));
  std::vector<std::future<HttpResponse>> answers;
  // Even rounds approve the first application and odd ones the second, three times each. The
  // requests therefore compete both over one application and over the same stock.
  for (int i = 0; i < 6; ++i) {
    int64_t id = i % 2 ? second : first;
    // The id is copied because it ends with each round of the loop while the task may still be
    // running. The other names outlive the tasks, which are all awaited below.
    answers.push_back(std::async(std::launch::async, [&, id] {
      return Admin(org, "POST", Path(id, "approve"),
                   json::object{{"auto_outbound", true}});
    }));
  }
  int approved = 0;
  for (auto& answer : answers) {
    HttpResponse response = answer.get();
    if (response.status == 200) {
      ++approved;
    } else {
      // Losing the race must be an ordinary refusal, whether the application is no longer pending
      // or the stock is gone; a server error fails the test.
      EXPECT_EQ(response.status, 400) << response.body;
    }
  }
  EXPECT_EQ(approved, 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM outbound_orders WHERE "
                   "organization_id = " +
                   std::to_string(org)),
            "1");
  int64_t left = std::stoll(OnHand(material));
  // Depends on the winner: 3 - 3 leaves 0 and 3 - 2 leaves 1. In the second case the remaining 1
  // cannot cover the other application's 3.
  EXPECT_TRUE(left == 0 || left == 1) << left;
  EXPECT_EQ((Status(first) == "approved") + (Status(second) == "approved"), 1);
}

TEST_F(ApplicationTest, ListsPageFilterAndKeepToTheirOwner) {
  // A new organization, so that the totals below are exactly the three applications filed here.
  int64_t organization = NewOrganization();
  int64_t material = NewMaterial(organization);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(
        File(admin(), organization, {{"items", Items({{material, i + 1}})}})
            .status,
        201);
  }
  auto list = [&](const std::string& query) {
    return Data(Admin(organization, "GET", "/api/applications" + query))
        .as_object();
  };
  // Out-of-range paging values are corrected and not refused: a limit of 0 becomes 20, an offset
  // of -5 becomes 0, and a limit of 500 further down is cut to 100.
  json::object all = list("?limit=0&offset=-5");
  EXPECT_EQ(all.at("limit").as_int64(), 20);
  EXPECT_EQ(all.at("offset").as_int64(), 0);
  EXPECT_EQ(all.at("total").as_int64(), 3);
  EXPECT_EQ(all.at("items").as_array().size(), 3u);
  EXPECT_EQ(all.at("items").as_array()[0].at("items").as_array().size(), 1u);
  EXPECT_EQ(list("?limit=500").at("limit").as_int64(), 100);
  json::object paged = list("?limit=2");
  EXPECT_EQ(paged.at("items").as_array().size(), 2u);
  EXPECT_TRUE(paged.at("has_more").as_bool());
  // An unknown status is a filter that matches nothing, not an error.
  json::object unknown = list("?status=nonsense");
  EXPECT_EQ(unknown.at("total").as_int64(), 0);
  EXPECT_TRUE(unknown.at("items").as_array().empty());
  EXPECT_EQ(list("?status=pending").at("total").as_int64(), 3);

  // The member sees only their own applications.
  int64_t mine = FileOne(NewMaterial(org_a()));
  json::array own =
      Data(Call(member(), org_a(), "GET", "/api/applications/my?limit=100"))
          .at("items")
          .as_array();
  // Without this check an empty list would pass the loop below without testing anything.
  ASSERT_FALSE(own.empty());
  for (const json::value& application : own) {
    EXPECT_EQ(application.at("username").as_string(), member_name());
  }
  // The application just filed leads the list, so the newest comes first.
  EXPECT_EQ(own.front().at("id").as_int64(), mine);
}

TEST_F(ApplicationTest, CancelRacingApprovalEndsInOneState) {
  int64_t material = NewMaterial(org_a());
  // Which request wins depends on timing, so the race is repeated, each time with a new
  // application because the previous one has reached a final state.
  for (int round = 0; round < 8; ++round) {
    int64_t id = FileOne(material);
    auto cancel = std::async(std::launch::async, [&] {
      return Call(member(), org_a(), "POST", Path(id, "cancel")).status;
    });
    // Sent without a body, so nothing is issued and the material needs no stock.
    auto approve = std::async(std::launch::async, [&] {
      return Admin(org_a(), "POST", Path(id, "approve")).status;
    });
    int cancelled = cancel.get();
    int approved = approve.get();
    // Exactly one of the two may report success: 2 would mean that both took the application, 0
    // that they blocked each other.
    EXPECT_EQ((cancelled == 200) + (approved == 200), 1)
        << cancelled << " " << approved;
    // The stored status must agree with the request that was told it succeeded.
    EXPECT_EQ(Status(id), cancelled == 200 ? "cancelled" : "approved");
  }
}

TEST_F(ApplicationTest, TheNumberFilterFindsOneRequestInItsOwnersScope) {
  int64_t material = NewMaterial(org_a());
  // One application of the member and one of the administrator, both in org_a, so the lists can
  // differ only by owner.
  int64_t members = FileOne(material);
  int64_t admins =
      IDOf(File(admin(), org_a(), {{"items", Items({{material, 2}})}}));
  auto number = [](int64_t id) {
    char text[32];
    std::snprintf(text, sizeof text, "AP-%08lld", static_cast<long long>(id));
    return std::string(text);
  };
  auto ids = [](const HttpResponse& answer) {
    std::vector<int64_t> found;
    // Held in a variable so that the array stays alive while the loop below walks through it.
    json::value data = Data(answer);
    for (const json::value& item : data.at("items").as_array()) {
      found.push_back(item.at("id").as_int64());
    }
    return found;
  };
  const std::vector<int64_t> none;
  EXPECT_EQ(
      ids(Admin(org_a(), "GET", "/api/applications?no=" + number(members))),
      std::vector<int64_t>{members});
  EXPECT_EQ(ids(Call(member(), org_a(), "GET",
                     "/api/applications/my?no=" + number(members))),
            std::vector<int64_t>{members});
  // The filter narrows each list; it never widens the member's own.
  EXPECT_EQ(ids(Call(member(), org_a(), "GET",
                     "/api/applications/my?no=" + number(admins))),
            none);
  EXPECT_EQ(
      ids(Admin(org_b(), "GET", "/api/applications?no=" + number(members))),
      none);
  // Only the exact spelling is a number; the rest find nothing.
  const std::string others[] = {"ap-" + number(members).substr(3),
                                number(members) + "0",
                                "AP-" + std::to_string(members), "AP-%25",
                                "IN-" + number(members).substr(3)};
  // For id 42 these are ap-00000042, AP-000000420, AP-42, AP-% once the URL is decoded, and
  // IN-00000042. The fourth would match every number if the filter were used as a LIKE pattern.
  for (const std::string& other : others) {
    EXPECT_EQ(ids(Admin(org_a(), "GET", "/api/applications?no=" + other)), none)
        << other;
  }
}

}  // namespace
