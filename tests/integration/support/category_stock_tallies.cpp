/*
 * Builds the SQL text that clears the stock sums per category for the given organizations and
 * fills them again from the balances; running it is left to the caller.
 */
#include "category_stock_tallies.h"

namespace testsupport {

// Materials without a category are summed under 0, and obsolete ones are left out.
std::string RetallyCategoryStockSQL(const std::string& organizations) {
  return "DELETE FROM stock_category_tallies WHERE organization_id IN (" +
         organizations +
         "); INSERT INTO stock_category_tallies SELECT ib.organization_id, "
         "IFNULL(m.category_id, 0), 0, SUM(ib.on_hand) FROM inventory_balances "
         "ib JOIN materials m ON m.id = ib.material_id AND m.organization_id = "
         "ib.organization_id WHERE m.status <> 'obsolete' AND "
         "ib.organization_id IN (" +
         organizations +
         ") GROUP BY ib.organization_id, IFNULL(m.category_id, 0)";
}

}  // namespace testsupport
