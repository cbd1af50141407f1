#pragma once

// What the database holds, read straight from it, for checking that a
// request changed nothing it must not. Tables and their links are read from
// the schema, so new tables are covered without editing these checks.

#include <cstdint>
#include <string>

#include "test_database.h"

namespace accesstest {

// Every row of the organization, of rows hanging off one of its rows (lines
// of its orders, locations of its warehouses, ...) and of rows its rows
// point at outside organizations (its users, its business partners), as
// sorted text.
std::string OrganizationData(testsupport::TestDatabase& db,
                             int64_t organization);

// Rows whose references lead to two different organizations (an order line
// of one organization's order naming another's material, ...), one line
// per offending table and column pair; empty when there are none.
std::string CrossOrganizationReferences(testsupport::TestDatabase& db);

// A checksum of every table.
std::string DatabaseChecksum(testsupport::TestDatabase& db);

}  // namespace accesstest
