/*
 * Builds SQL that refills the ledger's tally tables from the logs, and a pair of queries whose
 * results can be compared as text to find drift. The refill and the recount share one quarter-hour
 * expression, so both sort a log into the same quarter. Nothing is executed here.
 */
#include "ledger_tallies.h"

namespace testsupport {
namespace {

// Numbers the quarter hours since 1970: a log made 44 minutes after the start falls in 2, one made
// after 60 minutes in 4.
constexpr char kQuarter[] =
    "FLOOR(TIMESTAMPDIFF(MINUTE, '1970-01-01', created_at) / 15)";
constexpr char kInOut[] =
    "SUM(CASE WHEN type = 'in' THEN quantity ELSE 0 END), SUM(CASE WHEN type "
    "= 'in' THEN 0 ELSE quantity END)";

// The fixed order makes equal sets give equal text, and no entries at all give '' instead of NULL.
std::string Listed(const std::string& entries) {
  return "SELECT IFNULL(GROUP_CONCAT(entry ORDER BY entry), '') FROM (" +
         entries + ") tallied";
}

}  // namespace

// Old rows go first, so running it again does not count logs twice. Blocks are ranges of log ids:
// 16383 falls in block 0, 16384 in block 1.
std::string RetallyLedgerSQL(const std::string& organizations) {
  const std::string in = " WHERE organization_id IN (" + organizations + ")";
  return "DELETE FROM stock_log_blocks" + in +
         "; DELETE FROM stock_log_material_blocks" + in +
         "; DELETE FROM stock_log_quarters" + in +
         "; INSERT INTO stock_log_blocks SELECT organization_id, id DIV 16384, "
         "0, COUNT(*) FROM stock_logs" +
         in +
         " GROUP BY organization_id, id DIV 16384; INSERT INTO "
         "stock_log_material_blocks SELECT organization_id, material_id, id "
         "DIV 65536, COUNT(*), SUM(CASE WHEN type = 'in' THEN quantity ELSE "
         "-quantity END) FROM stock_logs" +
         in +
         " GROUP BY organization_id, material_id, id DIV 65536; INSERT INTO "
         "stock_log_quarters SELECT organization_id, " +
         kQuarter + " AS q, 0, " + kInOut + " FROM stock_logs" + in +
         " GROUP BY organization_id, q";
}

// A quarter may be spread over several rows, so they are added up; quarters whose sums are both
// zero are dropped.
std::string TalliedQuartersSQL(const std::string& organization) {
  return Listed(
      "SELECT CONCAT(quarter, ':', SUM(inbound), ':', SUM(outbound)) AS entry "
      "FROM stock_log_quarters WHERE organization_id = " +
      organization +
      " GROUP BY quarter HAVING SUM(inbound) <> 0 OR SUM(outbound) <> 0");
}

std::string CountedQuartersSQL(const std::string& organization) {
  return Listed(std::string("SELECT CONCAT(q, ':', i, ':', o) AS entry FROM "
                            "(SELECT ") +
                kQuarter + " AS q, " +
                "SUM(CASE WHEN type = 'in' THEN quantity ELSE 0 END) AS i, "
                "SUM(CASE WHEN type = 'in' THEN 0 ELSE quantity END) AS o "
                "FROM stock_logs WHERE organization_id = " +
                organization + " GROUP BY q) counted");
}

}  // namespace testsupport
