#pragma once

// What the spreadsheet imports share: their size bound and the report of a
// refused row.

#include <boost/describe.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "json/node.h"
#include "json/record.h"

namespace model {

// Rows one import may carry. Every row is checked before anything is
// written, and a whole import is one transaction.
inline constexpr size_t kMaxImportRows = 10000;

// JSON values an import body may hold: a row of any import has at most a
// dozen keys, and the body's own keys come on top.
inline constexpr json::ParseLimits kImportParseLimits{
    .max_depth = 8, .max_nodes = kMaxImportRows * 14 + 64};

// One finding about one row: `row` is its position in the request's rows,
// counted from 1; `field` is the row's JSON key the finding is about.
struct ImportRowIssue {
  int64_t Row = 0;
  std::string Field;
  std::string Message;
};
BOOST_DESCRIBE_STRUCT(ImportRowIssue, (), (Row, Field, Message))
constexpr auto JsonRecord(const ImportRowIssue*) {
  return json::Record("ImportRowIssue");
}

}  // namespace model
