#pragma once

// The ledger's tallies recounted from the logs, as the upgrade script fills
// them, for tests that write logs behind the server's back.

#include <string>

namespace testsupport {

// Statements that replace the tallies of `organizations` (a comma-separated
// id list) with a recount of their logs.
std::string RetallyLedgerSQL(const std::string& organizations);

// The quarter-hour tallies of `organization` and a recount of its logs, as
// "quarter:in:out" entries in order; equal when nothing drifted.
std::string TalliedQuartersSQL(const std::string& organization);
std::string CountedQuartersSQL(const std::string& organization);

}  // namespace testsupport
