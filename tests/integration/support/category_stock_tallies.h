#pragma once

// The dashboard's stock per category summed anew from the balances, as the
// upgrade script fills it, for tests that write balances behind the server's
// back.

#include <string>

namespace testsupport {

// Statements that replace the tallies of `organizations` (a comma-separated
// id list) with a sum of their balances.
std::string RetallyCategoryStockSQL(const std::string& organizations);

}  // namespace testsupport
