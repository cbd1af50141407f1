/*
 * Checks against a real database that values bound to placeholders come back through Scan
 * unchanged, and that mismatches surface as errors. The fixture rebuilds one table of many column
 * types before each test, and several tests fill it through a shared INSERT whose arguments must
 * follow its column order. Other tests need no rows and select expressions over their arguments
 * instead. Results convert to false on failure, so they are tested before they are dereferenced.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/pool.h"
#include "database_fixture.h"

namespace database {
namespace {

using testing::DatabaseTest;

class ValuesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // A skip raised in the base SetUp returns only from that function; without this check the
    // statements below would still run for a skipped test.
    if (IsSkipped()) return;
    // A table left from an earlier test would make the CREATE fail, and its rows would upset tests
    // that count what they inserted.
    ASSERT_TRUE(pool().Exec("DROP TABLE IF EXISTS typed_values"));
    util::Result<ExecResult> created =
        pool().Exec(R"(CREATE TABLE typed_values (
        id BIGINT AUTO_INCREMENT PRIMARY KEY,
        qty INT NOT NULL,
        flag BOOLEAN NOT NULL,
        ratio DOUBLE NOT NULL,
        name VARCHAR(100) NOT NULL,
        at_second DATETIME NOT NULL,
        at_micro DATETIME(6) NOT NULL,
        on_day DATE NOT NULL,
        amount DECIMAL(20,6) NOT NULL,
        body LONGTEXT NOT NULL,
        doc JSON NOT NULL,
        maybe VARCHAR(10) NULL,
        big BIGINT UNSIGNED NOT NULL))");
    ASSERT_TRUE(created) << created.error().text();
  }

  // Twelve placeholders for twelve columns; id is left out so that AUTO_INCREMENT assigns it.
  // Arguments go by position, with maybe eleventh and big last.
  static constexpr std::string_view kInsert =
      "INSERT INTO typed_values (qty, flag, ratio, name, at_second, at_micro, "
      "on_day, amount, body, doc, maybe, big) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
};

TEST_F(ValuesTest, EveryArgumentTypeRoundTrips) {
  const util::Time second = util::Time::FromCivil({2026, 10, 8, 9, 30, 15});
  // The seventh field is microseconds. It survives only in the DATETIME(6) column, since a plain
  // DATETIME keeps whole seconds.
  const util::Time micro =
      util::Time::FromCivil({2026, 10, 8, 9, 30, 15, 123456});
  const util::Time day = util::Time::FromCivil({2026, 10, 8});
  // The emoji takes four bytes in UTF-8 and the Chinese characters three, so a character set
  // limited to three bytes could not return this intact.
  const std::string chinese = "仓库物料：螺丝（M6）😀";
  // Well above any fixed buffer, to catch truncated long values.
  const std::string body(3 * 1024 * 1024 + 7, 'x');
  const std::string doc = R"({"k": "值", "n": [1, 2]})";
  // The top bit is set, so sending this as a signed integer would turn it into -1.
  const uint64_t big = std::numeric_limits<uint64_t>::max();

  // The empty optional goes in as NULL for maybe, the one nullable column.
  util::Result<ExecResult> inserted =
      pool().Exec(kInsert, 42, true, 0.1, chinese, second, micro, day,
                  *util::Decimal::Parse("12.50"), body, doc,
                  std::optional<std::string>(), big);
  ASSERT_TRUE(inserted) << inserted.error().text();
  EXPECT_EQ(inserted->affected_rows, 1);
  EXPECT_GT(inserted->last_insert_id, 0);

  util::Result<Row> row = pool().QueryRow(
      "SELECT id, qty, flag, ratio, name, at_second, at_micro, on_day, amount, "
      "body, doc, maybe, big FROM typed_values WHERE id = ?",
      inserted->last_insert_id);
  ASSERT_TRUE(row) << row.error().text();
  int64_t id = 0;
  int qty = 0;
  bool flag = false;
  double ratio = 0;
  std::string name, got_body, got_doc, got_big;
  util::Time got_second, got_micro, got_day;
  util::Decimal amount;
  // Starts with a value so that the check below proves Scan empties the optional on NULL instead
  // of leaving it alone.
  std::optional<std::string> maybe = "stale";
  util::Status scanned =
      row->Scan(id, qty, flag, ratio, name, got_second, got_micro, got_day,
                amount, got_body, got_doc, maybe, got_big);
  ASSERT_TRUE(scanned) << scanned.error().text();
  EXPECT_EQ(id, inserted->last_insert_id);
  EXPECT_EQ(qty, 42);
  EXPECT_TRUE(flag);
  // Exact equality is meant: 0.1 has no exact binary form, but a DOUBLE round trip must return the
  // same bits.
  EXPECT_EQ(ratio, 0.1);
  EXPECT_EQ(name, chinese);
  EXPECT_EQ(got_second, second);
  EXPECT_EQ(got_micro, micro);
  EXPECT_EQ(got_day, day);
  // The column keeps six decimals, so the server holds 12.500000; the text form drops the trailing
  // zeros.
  EXPECT_EQ(amount.ToString(), "12.5");
  EXPECT_EQ(got_body, body);
  EXPECT_EQ(got_doc, doc);
  EXPECT_FALSE(maybe);
  EXPECT_EQ(got_big, "18446744073709551615");
}

TEST_F(ValuesTest, NullIntoPlainTargetFailsTheRead) {
  ASSERT_TRUE(pool().Exec(kInsert, 1, false, 0.0, "n", util::Time::Now(),
                          util::Time::Now(), util::Time::Now(), util::Decimal(),
                          "", "{}", nullptr, 0));
  util::Result<Rows> rows =
      pool().Query("SELECT name, maybe FROM typed_values");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  std::string name, maybe;
  // Column indexes in the error count from zero, so name is 0 and the NULL in maybe is reported at
  // 1.
  util::Status status = (*rows)[0].Scan(name, maybe);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(),
            "sql: Scan error on column index 1, name \"maybe\": converting "
            "NULL to string is unsupported");
}

TEST_F(ValuesTest, DecimalArgumentsStayExactOnTheServer) {
  util::Decimal tenth = *util::Decimal::Parse("0.1");
  util::Decimal fifth = *util::Decimal::Parse("0.2");
  // As doubles, 0.1 + 0.2 gives 0.30000000000000004 and the comparison would be false; it holds
  // only if the server adds the arguments as decimals.
  util::Result<Row> sum =
      pool().QueryRow("SELECT ? + ? = 0.3, ? + ?", tenth, fifth, tenth, fifth);
  ASSERT_TRUE(sum) << sum.error().text();
  bool equal = false;
  util::Decimal value;
  ASSERT_TRUE(sum->Scan(equal, value));
  EXPECT_TRUE(equal);
  EXPECT_EQ(value.ToString(), "0.3");

  // The amount needs 19 digits and fits DECIMAL(20,6), while doubles of this size lie about
  // 0.00024 apart and could not hold the final 0.000001.
  ASSERT_TRUE(pool().Exec(kInsert, 1, false, 0.0, "n", util::Time::Now(),
                          util::Time::Now(), util::Time::Now(),
                          *util::Decimal::Parse("1234567890123.000001"), "",
                          "{}", nullptr, 0));
  util::Result<Row> found =
      pool().QueryRow("SELECT COUNT(*) FROM typed_values WHERE amount = ?",
                      *util::Decimal::Parse("1234567890123.000001"));
  ASSERT_TRUE(found);
  int64_t count = 0;
  ASSERT_TRUE(found->Scan(count));
  EXPECT_EQ(count, 1);
}

TEST_F(ValuesTest, ZeroTimeRoundTrips) {
  util::Result<Row> row =
      pool().QueryRow("SELECT CAST(? AS DATETIME)", util::Time());
  ASSERT_TRUE(row) << row.error().text();
  // Starts at a non-zero time, so that a Scan which wrote nothing would fail the check.
  util::Time value = util::Time::Now();
  ASSERT_TRUE(row->Scan(value));
  EXPECT_TRUE(value.IsZero());
}

TEST_F(ValuesTest, DateTimeNeedsParseTimeInTheDsn) {
  // The options given here leave out parseTime, so scanning into a Time must fail with a message
  // that names the option.
  Pool raw = OpenPool("clientFoundRows=true");
  util::Result<Row> row =
      raw.QueryRow("SELECT CAST('2026-10-08 09:30:15' AS DATETIME)");
  ASSERT_TRUE(row) << row.error().text();
  util::Time time;
  util::Status status = row->Scan(time);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().text().find("parseTime"), std::string::npos);
  std::string text;
  // The failed Scan leaves the row usable, and the same column can still be read as text.
  ASSERT_TRUE(row->Scan(text));
  EXPECT_EQ(text, "2026-10-08 09:30:15");
}

// A statement is prepared once per connection and read again and again: each
// read must take the lengths of its own result, not those of the one before,
// and every text column its own room.
TEST_F(ValuesTest, ReusedStatementsReadEachResultWhole) {
  // A failed ASSERT returns only from the lambda: the test is marked failed, but the inserts after
  // it still run.
  auto insert = [&](int qty, const std::string& name, const std::string& body) {
    ASSERT_TRUE(pool().Exec(kInsert, qty, false, 0.0, name, util::Time::Now(),
                            util::Time::Now(), util::Time::Now(),
                            util::Decimal(), body, "{}", nullptr, 0));
  };
  insert(1, "a", "b");
  insert(2, std::string(90, 'n'), std::string(70000, 'y'));
  insert(2, "short", "z");

  using Texts = std::vector<std::pair<std::string, std::string>>;
  const Texts first = {{"a", "b"}};
  const Texts second = {{std::string(90, 'n'), std::string(70000, 'y')},
                        {"short", "z"}};
  // Alternating puts a short result after a long one and the reverse, so lengths kept from the
  // previous read would show up as cut or overlong texts.
  for (int qty : {1, 2, 1, 2}) {
    // The order by id gives the rows in the order they were inserted, which the comparison of
    // whole vectors relies on.
    util::Result<Rows> rows = pool().Query(
        "SELECT name, body FROM typed_values WHERE qty = ? ORDER BY id", qty);
    ASSERT_TRUE(rows) << rows.error().text();
    Texts texts;
    for (const Row& row : *rows) {
      std::string name, body;
      ASSERT_TRUE(row.Scan(name, body));
      texts.emplace_back(name, body);
    }
    EXPECT_EQ(texts, qty == 1 ? first : second) << "qty " << qty;
  }
}

TEST_F(ValuesTest, ArgumentCountMustMatchPlaceholders) {
  util::Result<Rows> rows = pool().Query("SELECT ? + ?", 1);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().text(), "sql: expected 2 arguments, got 1");
}

}  // namespace
}  // namespace database
