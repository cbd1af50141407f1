/*
 * Keeps one MySQL statement handle behind a class that only Prepare can build. A prepared object
 * takes its parameters at each call, through Exec for an ExecResult or Query for rows.
 */
#pragma once

#include <mysql.h>

#include <memory>
#include <span>
#include <string_view>

#include "database/executor.h"
#include "database/param.h"
#include "database/row.h"
#include "util/error.h"

namespace database {

// A server-side prepared statement on one connection.
class Statement {
 public:
  static util::Result<std::unique_ptr<Statement>> Prepare(MYSQL* mysql,
                                                          std::string_view sql);
  ~Statement();
  // Deleting the copies also suppresses the implicit moves, so the handle stays with one object.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  util::Result<ExecResult> Exec(std::span<const Param> params);
  util::Result<Rows> Query(std::span<const Param> params, bool parse_time);

 private:
  explicit Statement(MYSQL_STMT* stmt) : stmt_(stmt) {}
  util::Status Execute(std::span<const Param> params);

  MYSQL_STMT* stmt_;
};

}  // namespace database
