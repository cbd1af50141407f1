/*
 * Runs parameterised statements against a small units table and checks what comes back: rows,
 * affected counts, server errors and their translation into the program's own error kinds. Two
 * tests look below the results, at the memory held after a large result and at how often a
 * statement is prepared. The fixture rebuilds the table for each test, so ids and codes never
 * carry over.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "database/errors.h"
#include "database/placeholders.h"
#include "database/pool.h"
#include "database_fixture.h"

namespace database {
namespace {

using testing::DatabaseTest;
using testing::FailsWith;

constexpr util::ErrorKind kDuplicateUnit{"单位编码已存在"};

class StatementTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // GTEST_SKIP in the base SetUp returns only from that function. Without this check the next
    // line would dereference a pool that was never opened.
    if (IsSkipped()) return;
    ASSERT_TRUE(pool().Exec("DROP TABLE IF EXISTS units"));
    ASSERT_TRUE(pool().Exec(
        "CREATE TABLE units (id BIGINT AUTO_INCREMENT PRIMARY KEY, "
        "organization_id BIGINT NOT NULL, code VARCHAR(20) NOT NULL, "
        "name VARCHAR(50) NOT NULL, UNIQUE KEY uk_units_org_code "
        "(organization_id, code))"));
  }

  // Returns the new row's id, or 0 after a failed insert. Auto-increment ids start at 1, so a
  // result above 0 means success.
  int64_t InsertUnit(int64_t organization, std::string_view code) {
    util::Result<ExecResult> inserted = pool().Exec(
        "INSERT INTO units (organization_id, code, name) VALUES (?, ?, ?)",
        organization, code, "个");
    EXPECT_TRUE(inserted) << inserted.error().text();
    return inserted ? inserted->last_insert_id : 0;
  }
};

TEST_F(StatementTest, QueryRowWithoutRowsIsErrNoRows) {
  util::Result<Row> row =
      pool().QueryRow("SELECT id FROM units WHERE code = ?", "missing");
  ASSERT_FALSE(row);
  EXPECT_TRUE(row.error().Is(ErrNoRows));
  EXPECT_EQ(row.error().text(), "sql: no rows in result set");
}

// Statements stay prepared on their connection after a request; the rows
// they returned must not stay with them.
TEST_F(StatementTest, ResultReadToItsEndIsReleased) {
  if (std::getenv("WMS_SANITIZED") != nullptr) {
    GTEST_SKIP() << "a sanitizer's allocator keeps books of its own";
  }
  auto in_use = [] {
    struct mallinfo2 info = mallinfo2();
    // glibc counts heap blocks and separately mapped blocks apart, and a large result may end up
    // in either, so both are added.
    return info.uordblks + info.hblkhd;
  };
  // Memory that the connection itself needs is allocated here, before the first measurement, and
  // so does not count as growth.
  ASSERT_TRUE(pool().Query("SELECT seq FROM seq_1_to_10"));  // connection up
  size_t before = in_use();
  {
    // About 25 MB as the client library stores it.
    util::Result<Rows> rows =
        pool().Query("SELECT seq, REPEAT('x', 200) FROM seq_1_to_100000");
    ASSERT_TRUE(rows) << rows.error().text();
    ASSERT_EQ(rows->size(), 100000u);
  }
  // The 2 MiB margin absorbs small leftovers yet is far below the 25 MB a retained result would
  // show.
  EXPECT_LT(in_use(), before + 2 * 1024 * 1024)
      << "bytes still allocated after the rows were dropped";
}

// The unique key covers organization and code together, so "PCS" is accepted for organizations 1
// and 2, and only the second insert for 1 collides. The server joins the key parts in its message,
// hence '1-PCS'.
TEST_F(StatementTest, DuplicateKeyCarriesServerCodeAndText) {
  InsertUnit(1, "PCS");
  EXPECT_GT(InsertUnit(2, "PCS"), 0) << "same code in another organization";
  util::Result<ExecResult> again = pool().Exec(
      "INSERT INTO units (organization_id, code, name) VALUES (?, ?, ?)", 1,
      "PCS", "件");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code(), 1062u);
  EXPECT_TRUE(again.error().text().starts_with(
      "Error 1062 (23000): Duplicate entry '1-PCS' for key"))
      << again.error().text();
  EXPECT_TRUE(IsDuplicateEntry(again.error()));
  util::Result<ExecResult> translated =
      translateDuplicate(std::move(again), kDuplicateUnit);
  EXPECT_TRUE(translated.error().Is(kDuplicateUnit));
}

TEST_F(StatementTest, UpdatesCountMatchedRowsWithClientFoundRows) {
  int64_t id = InsertUnit(1, "KG");
  constexpr std::string_view kRename =
      "UPDATE units SET name = ? WHERE id = ? AND organization_id = ?";

  // The name is already "个", so the row is matched but not changed. clientFoundRows makes the
  // server report 1 here, and execExpectingRow depends on that to tell an unchanged row from a
  // missing one.
  util::Result<ExecResult> same = pool().Exec(kRename, "个", id, 1);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->affected_rows, 1);
  EXPECT_TRUE(execExpectingRow(pool(), kRename, "个", id, 1));

  util::Status other_org = execExpectingRow(pool(), kRename, "个", id, 2);
  ASSERT_FALSE(other_org);
  EXPECT_TRUE(other_org.error().Is(ErrRecordNotFound));
  EXPECT_EQ(other_org.error().text(),
            "记录不存在，可能已被删除或不属于当前组织");

  // Without clientFoundRows the same update reports 0, just like one that found no row.
  Pool changed_only = OpenPool("parseTime=true");
  util::Result<ExecResult> unchanged = changed_only.Exec(kRename, "个", id, 1);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->affected_rows, 0);
}

TEST_F(StatementTest, BuiltListsBindEveryValue) {
  // Values are listed row by row in column order, (7, "A", "A") first, so the nine of them line up
  // with three rows of three placeholders.
  std::vector<Param> values;
  for (std::string_view code : {"A", "B", "C"}) {
    values.emplace_back(7);
    values.emplace_back(code);
    values.emplace_back(code);
  }
  util::Result<ExecResult> inserted =
      pool().Exec("INSERT INTO units (organization_id, code, name) VALUES " +
                      RowPlaceholders(3, 3),
                  values);
  ASSERT_TRUE(inserted) << inserted.error().text();
  EXPECT_EQ(inserted->affected_rows, 3);

  // One value for the organization and two for the IN list; the total must equal the number of
  // question marks in the statement.
  const Param filter[] = {7, "A", "C"};
  util::Result<Rows> rows = pool().Query(
      "SELECT code FROM units WHERE organization_id = ? AND code IN (" +
          Placeholders(2) + ") ORDER BY code",
      filter);
  ASSERT_TRUE(rows) << rows.error().text();
  std::vector<std::string> codes;
  for (const Row& row : *rows) {
    std::string code;
    ASSERT_TRUE(row.Scan(code));
    codes.push_back(code);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"A", "C"}));
}

TEST_F(StatementTest, StatementsArePreparedOncePerConnection) {
  // Com_stmt_prepare is counted per session, so the transaction is used to keep all statements on
  // one connection.
  util::Result<Tx> tx = pool().BeginTx();
  ASSERT_TRUE(tx);
  auto prepares = [&] {
    util::Result<Row> row =
        tx->QueryRow("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'");
    std::string name;
    int64_t count = -1;
    EXPECT_TRUE(row && row->Scan(name, count));
    return count;
  };
  // This first call also prepares the SHOW statement itself, so the later call adds nothing to the
  // count. The difference of 1 is then the SELECT alone, prepared once for five runs.
  int64_t before = prepares();
  for (int i = 0; i < 5; ++i) {
    // Only the bound value changes between rounds. The SQL text stays the same, which is what
    // allows the prepared statement to be reused.
    ASSERT_TRUE(FailsWith(
        tx->QueryRow("SELECT id FROM units WHERE code = ? AND ? >= 0", "x", i),
        ErrNoRows));
  }
  EXPECT_EQ(prepares() - before, 1);
}

}  // namespace
}  // namespace database
