// Lists sorted by the client's choice of column, over HTTP: every sortable
// field in both directions, paging through ties, refusals, and the reading
// of several materials by id.
#include <map>
#include <string>
#include <vector>

#include "inventory_fixture.h"

namespace inventorytest {
namespace {

// Five of everything, named by letter. Codes, names, quantities and times
// each put them in a different order, and names, quantities and times tie,
// so that only the id can keep a tie in one place across pages:
//
//   letter  code  name  quantity  time (minutes after the start)
//   a       c     N2    5         3
//   b       a     N1    7         1
//   c       e     N2    5         1
//   d       b     N3    1         4
//   e       d     N0    9         0
//
// Ids ascend from a to e; another organization holds the same codes, names
// and quantities, which must never show.
class ListOrderTest : public InventoryTest {
 protected:
  // One row of the table above, used by Fill to build one record of each kind. The quantity is the
  // stock left once Fill has finished, and minutes is an offset from the start time written into
  // the SQL there.
  struct Row {
    char letter;
    std::string code_suffix, name;
    int64_t quantity;
    int minutes;
  };
  // The order of this list matters. Fill creates records from top to bottom, so letters a to e get
  // ascending ids, and the wanted strings below rely on that wherever a tie is settled by id.
  static inline const std::vector<Row> kRows = {
      {'a', "c", "N2", 5, 3}, {'b', "a", "N1", 7, 1}, {'c', "e", "N2", 5, 1},
      {'d', "b", "N3", 1, 4}, {'e', "d", "N0", 9, 0},
  };

  // Runs once for the suite, so the tests share these rows and must not change them. The stem has
  // to be set before either Fill, since both build their codes from it. The other organization is
  // filled first and without a letter map, so a row of its own that slipped into a list would read
  // as '?' in Letters.
  static void SetUpTestSuite() {
    organization_ = NewStockOrganization();
    other_ = NewStockOrganization();
    stem_ = Unique("SO");
    Fill(other_, nullptr);
    Fill(organization_, &letters_);
  }

  // Where a list's rows come from, for their letters.
  enum Kind { kMaterials, kInbound, kOutbound, kRequests, kPartners };

  // The rows of the table in `organization`, in letter order: a material
  // with its stock under a warning it falls below, an inbound and an
  // outbound order, a request and a partner, each dated by the table.
  static void Fill(int64_t organization,
                   std::map<Kind, std::map<int64_t, char>>* letters) {
    // Fill returns void because the ASSERT below needs a function without a result. A failure
    // there leaves Fill at once, with the remaining rows not created.
    auto categories = NewCategories(organization);
    for (const Row& row : kRows) {
      std::string code = stem_ + "-" + row.code_suffix;
      int64_t material =
          Created(organization, MaterialBody(categories.sub, code, row.name))
              .at("id")
              .as_int64();
      // One more than the table's quantity comes in and one goes out, so each material has both an
      // inbound and an outbound order and still ends on the table's figure. Row b receives 8,
      // issues 1 and keeps 7.
      int64_t inbound = Received(organization, {{material, row.quantity + 1}});
      int64_t outbound = Issued(organization, {{material, 1}});
      // A threshold of 100 lies above the largest quantity, 9, so all five materials appear in the
      // warning list and it can be checked for the same orders as the stock list.
      ASSERT_EQ(Admin(organization, "PUT",
                      "/api/stock/" + std::to_string(material) + "/warning",
                      json::object{{"warning_stock", 100}})
                    .status,
                200);
      int64_t request = IDOf(Admin(
          organization, "POST", "/api/applications",
          json::object{{"purpose", row.name},
                       {"items", LineArray({{material, row.quantity}})}}));
      // The partner reuses the material's code and name, so partner lists sort into the same
      // letter orders as material lists. It is marked as a supplier to match the role filter in
      // the partner cases.
      int64_t partner = IDOf(Admin(organization, "POST", "/api/partners",
                                   json::object{{"partner_code", code},
                                                {"legal_name", row.name},
                                                {"is_supplier", true}}));
      // This is an SQL expression, not a value, so it goes into the UPDATE unquoted. Row a, with 3
      // minutes, becomes 08:03 on the start day.
      std::string when = "TIMESTAMPADD(MINUTE, " + std::to_string(row.minutes) +
                         ", '2026-03-01 08:00:00')";
      // Dates are written straight to the tables to get exact ties and an order unlike that of
      // creation. This comes after the row's HTTP calls, so none of those can replace a date set
      // here. Partners get none, as no partner case sorts by time.
      auto date = [&](const std::string& table, const std::string& column,
                      int64_t id) {
        db().Exec("UPDATE " + table + " SET " + column + " = " + when +
                  " WHERE id = " + std::to_string(id));
      };
      date("materials", "created_at", material);
      date("materials", "updated_at", material);
      date("inbound_orders", "inbound_date", inbound);
      date("outbound_orders", "outbound_date", outbound);
      date("material_applications", "created_at", request);
      // For the other organization the rows are wanted but not their letters.
      if (letters == nullptr) continue;
      (*letters)[kMaterials][material] = row.letter;
      (*letters)[kInbound][inbound] = row.letter;
      (*letters)[kOutbound][outbound] = row.letter;
      (*letters)[kRequests][request] = row.letter;
      (*letters)[kPartners][partner] = row.letter;
    }
  }

  // The letters of every row the list shows, read two to a page; '?' for
  // a row that is not the organization's.
  static std::string Letters(Kind kind, const std::string& path,
                             const std::string& query) {
    const std::map<int64_t, char>& known = letters_[kind];
    // Stock rows, those under warning included, are matched by the material they belong to,
    // because the letters were recorded under material ids. The other lists are matched by their
    // own id.
    std::string id_key = path.starts_with("/api/stock") ? "material_id" : "id";
    std::string letters;
    // Five rows take offsets 0, 2 and 4, and the loop ends when a page reports nothing more. Small
    // pages make ties straddle a boundary: by quantity the wanted "dacbe" is read as da, cb, e,
    // which parts a from c though both hold 5. An unsteady tie would show as a repeated or missing
    // letter.
    for (int offset = 0;; offset += 2) {
      // A query passed in has to bring its own leading question mark; only an empty one gets it
      // here.
      std::string separator = query.empty() ? "?" : "&";
      json::object page =
          Data(Admin(organization_, "GET",
                     path + query + separator +
                         "limit=2&offset=" + std::to_string(offset)))
              .as_object();
      for (const json::value& item : page.at("items").as_array()) {
        auto found = known.find(item.at(id_key).as_int64());
        letters += found == known.end() ? '?' : found->second;
      }
      if (!page.at("has_more").as_bool()) return letters;
    }
  }

  // Filled by SetUpTestSuite and shared by the tests of this suite. The map goes from kind to id
  // to letter, and its inner maps iterate in ascending id, which is letter order.
  static inline int64_t organization_ = 0, other_ = 0;
  static inline std::string stem_;
  static inline std::map<Kind, std::map<int64_t, char>> letters_;
};

// Each case compares the whole list as one string of letters, so a wrong order, a lost row, a
// repeated row and a foreign row all fail the same comparison.
TEST_F(ListOrderTest, SortsByEachFieldBothWaysAcrossPages) {
  struct Case {
    Kind kind;
    std::string path, query, want;
  };
  // Starts with an ampersand, so it can only follow a query that already has a question mark.
  const std::string supplier = "&role=supplier";
  // The id that settles a tie turns with the direction. By name descending, d has N3, then c comes
  // before a within N2, then b and e, giving "dcabe"; ascending gives "ebacd" with a before c.
  // Without sort, materials and both kinds of order run from the highest id down, stock from the
  // lowest up, requests from the latest created_at, and partners by code. Sorting by number
  // follows the ids, hence "abcde".
  const Case cases[] = {
      // Without sort, each list keeps its order of before.
      {kMaterials, "/api/materials", "", "edcba"},
      {kMaterials, "/api/materials", "?sort=code", "bdaec"},
      {kMaterials, "/api/materials", "?sort=code&order=desc", "ceadb"},
      {kMaterials, "/api/materials", "?sort=name&order=asc", "ebacd"},
      {kMaterials, "/api/materials", "?sort=name&order=desc", "dcabe"},
      {kMaterials, "/api/materials", "?sort=created_at", "ebcad"},
      {kMaterials, "/api/materials", "?sort=created_at&order=desc", "dacbe"},
      {kMaterials, "/api/materials", "?sort=updated_at&order=desc", "dacbe"},
      {kMaterials, "/api/stock", "", "abcde"},
      {kMaterials, "/api/stock", "?sort=code", "bdaec"},
      {kMaterials, "/api/stock", "?sort=name&order=desc", "dcabe"},
      {kMaterials, "/api/stock", "?sort=quantity", "dacbe"},
      {kMaterials, "/api/stock", "?sort=quantity&order=desc", "ebcad"},
      {kMaterials, "/api/stock/warning", "", "abcde"},
      {kMaterials, "/api/stock/warning", "?sort=code&order=desc", "ceadb"},
      {kMaterials, "/api/stock/warning", "?sort=name", "ebacd"},
      {kMaterials, "/api/stock/warning", "?sort=quantity", "dacbe"},
      {kMaterials, "/api/stock/warning", "?sort=quantity&order=desc", "ebcad"},
      {kInbound, "/api/inbound", "", "edcba"},
      {kInbound, "/api/inbound", "?sort=number", "abcde"},
      {kInbound, "/api/inbound", "?sort=number&order=desc", "edcba"},
      {kInbound, "/api/inbound", "?sort=date", "ebcad"},
      {kInbound, "/api/inbound", "?sort=date&order=desc", "dacbe"},
      {kOutbound, "/api/outbound", "", "edcba"},
      {kOutbound, "/api/outbound", "?sort=number", "abcde"},
      {kOutbound, "/api/outbound", "?sort=date", "ebcad"},
      {kOutbound, "/api/outbound", "?sort=date&order=desc", "dacbe"},
      {kRequests, "/api/applications", "", "dacbe"},
      {kRequests, "/api/applications", "?sort=number", "abcde"},
      {kRequests, "/api/applications", "?sort=number&order=desc", "edcba"},
      {kRequests, "/api/applications", "?sort=created_at", "ebcad"},
      {kRequests, "/api/applications/my", "?sort=created_at&order=desc",
       "dacbe"},
      {kPartners, "/api/partners", "?role=supplier", "bdaec"},
      {kPartners, "/api/partners", "?sort=code" + supplier, "bdaec"},
      {kPartners, "/api/partners", "?sort=code&order=desc" + supplier, "ceadb"},
      {kPartners, "/api/partners", "?sort=name" + supplier, "ebacd"},
      {kPartners, "/api/partners", "?sort=name&order=desc" + supplier, "dcabe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Letters(c.kind, c.path, c.query), c.want) << c.path << c.query;
  }
}

// The users are created as b, c, a, so creation order, ascending and descending each give a
// different string and none can pass for another.
TEST_F(ListOrderTest, SortsUsersByName) {
  std::string stem = Unique("sorter");
  for (const char* suffix : {"b", "c", "a"}) {
    identitytest::CreateUser(db(), stem + suffix, "Sorter-pass-1");
  }
  // Searching for the unique stem keeps other accounts out of the answer, and cutting the stem off
  // each name leaves the one-letter suffix.
  auto names = [&](const std::string& query) {
    std::string names;
    json::value data = Data(Call(admin(), std::nullopt, "GET",
                                 "/api/users?search=" + stem + query));
    for (const json::value& user : data.at("items").as_array()) {
      names += std::string(user.at("username").as_string()).substr(stem.size());
    }
    return names;
  };
  EXPECT_EQ(names(""), "bca");
  EXPECT_EQ(names("&sort=username"), "abc");
  EXPECT_EQ(names("&sort=username&order=desc"), "cba");
}

// Fields are matched exactly against each list's own names: a column name such as material_code,
// another list's field and a capitalized CODE are all refused, and the message lists what that
// list accepts. A direction is refused too when misspelled, capitalized or given without a sort.
TEST_F(ListOrderTest, RefusesWhatTheListCannotSortBy) {
  struct Case {
    std::string target, message;
  };
  const Case cases[] = {
      {"/api/materials?sort=quantity",
       "sort must be code, name, created_at, or updated_at"},
      {"/api/materials?sort=material_code",
       "sort must be code, name, created_at, or updated_at"},
      {"/api/stock?sort=created_at", "sort must be code, name, or quantity"},
      {"/api/stock/warning?sort=id", "sort must be code, name, or quantity"},
      {"/api/inbound?sort=code", "sort must be number or date"},
      {"/api/outbound?sort=CODE", "sort must be number or date"},
      {"/api/applications?sort=status", "sort must be number or created_at"},
      {"/api/applications/my?sort=name", "sort must be number or created_at"},
      {"/api/partners?sort=id", "sort must be code or name"},
      {"/api/users?sort=name", "sort must be username"},
      // SQL never reaches the statement, whatever the text.
      {"/api/materials?sort=id%3BDROP%20TABLE%20materials",
       "sort must be code, name, created_at, or updated_at"},
      {"/api/materials?sort=code&order=descending",
       "order must be asc or desc"},
      {"/api/inbound?sort=number&order=DESC", "order must be asc or desc"},
      {"/api/stock?order=desc", "order requires sort"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(identitytest::IsFailure(Admin(organization_, "GET", c.target),
                                        400, c.message))
        << c.target;
  }
  // An empty value is no choice, as with the paging values.
  EXPECT_EQ(Letters(kMaterials, "/api/materials", "?sort=&order="), "edcba");
}

TEST_F(ListOrderTest, ReadsSeveralMaterialsByIdInTheOrganizationOnly) {
  std::vector<int64_t> ids;
  // The map iterates by ascending id, so ids[0] is a and ids[4] is e. The size check guards the
  // indexing below.
  for (const auto& [id, letter] : letters_[kMaterials]) ids.push_back(id);
  ASSERT_EQ(ids.size(), 5u);
  int64_t foreign = std::stoll(
      *Column("SELECT MIN(id) FROM materials WHERE organization_id = " +
              std::to_string(other_)));
  // Unlike Letters, this looks ids up with at(), so a row from elsewhere throws and fails the test
  // instead of adding a mark.
  auto list = [&](const std::string& query) {
    std::string letters;
    json::value data =
        Data(Admin(organization_, "GET", "/api/materials?status=all&" + query));
    for (const json::value& item : data.at("items").as_array()) {
      letters += letters_[kMaterials].at(item.at("id").as_int64());
    }
    return letters;
  };
  auto id = [&](size_t i) { return std::to_string(ids[i]); };
  // An id given twice yields its row once.
  EXPECT_EQ(list("ids=" + id(3) + "," + id(0) + "," + id(3)), "da");
  // Another organization's id is left out silently, and the answer is still a success, even when
  // nothing remains.
  EXPECT_EQ(list("ids=" + id(1) + "," + std::to_string(foreign)), "b");
  EXPECT_EQ(list("ids=" + std::to_string(foreign)), "");
  // Rows a, b and c have code suffixes c, a and e, so sorting by code gives b, a, c.
  EXPECT_EQ(list("ids=" + id(0) + "," + id(1) + "," + id(2) + "&sort=code"),
            "bac");
  // An empty value means no filter, not an empty selection.
  EXPECT_EQ(list("ids="), "edcba");

  std::string hundred, hundred_and_one;
  for (int i = 1; i <= 101; ++i) {
    (i <= 100 ? hundred : hundred_and_one) += std::to_string(i) + ",";
  }
  // Taken while the first list still ends in its comma. If that comma were dropped beforehand, the
  // last two numbers would merge into 100101 and the list would hold only a hundred ids, which is
  // allowed.
  hundred_and_one = hundred + "101";
  hundred.pop_back();
  // Only the status is checked, because these ids need not exist or belong to this organization.
  EXPECT_EQ(Admin(organization_, "GET", "/api/materials?ids=" + hundred).status,
            200);
  const std::string message =
      "ids must be 1 to 100 positive ids separated by commas";
  // The first entry fails on its count alone, one past the limit accepted above. The others fail
  // on form: an empty place in the middle, at the end or at the start, zero, a negative number, a
  // wrong separator and a letter.
  for (const std::string& bad :
       {hundred_and_one, std::string("1,,2"), std::string("1,"),
        std::string(",1"), std::string("0"), std::string("-3"),
        std::string("1;2"), std::string("a")}) {
    EXPECT_TRUE(identitytest::IsFailure(
        Admin(organization_, "GET", "/api/materials?ids=" + bad), 400, message))
        << bad;
  }
}

}  // namespace
}  // namespace inventorytest
