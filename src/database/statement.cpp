/*
 * Wraps one server-side prepared statement. Exec and Query both go through Execute, which checks
 * and binds the parameters, then either discard the result set or read it whole, so no rows are
 * left pending on the connection.
 */
#include "database/statement.h"

#include <fmt/format.h>

#include "database/mysql_error.h"
#include "database/param_binding.h"
#include "database/result_reader.h"

namespace database {

util::Result<std::unique_ptr<Statement>> Statement::Prepare(
    MYSQL* mysql, std::string_view sql) {
  MYSQL_STMT* stmt = mysql_stmt_init(mysql);
  if (stmt == nullptr) return util::Unexpected(ConnectionError(mysql));
  // Owned before preparing, so a failed prepare still closes the handle, after its error has been
  // read.
  std::unique_ptr<Statement> statement(new Statement(stmt));
  // Lets the result reader size its buffers so long values come back whole.
  my_bool update_max_length = 1;
  mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max_length);
  if (mysql_stmt_prepare(stmt, sql.data(), sql.size()) != 0) {
    return util::Unexpected(StatementError(stmt));
  }
  return statement;
}

Statement::~Statement() { mysql_stmt_close(stmt_); }

util::Status Statement::Execute(std::span<const Param> params) {
  unsigned long expected = mysql_stmt_param_count(stmt_);
  // mysql_stmt_bind_param takes no count and reads one bind per placeholder, so a short list would
  // be read past its end.
  if (params.size() != expected) {
    return util::Unexpected(util::Error(fmt::format(
        "sql: expected {} arguments, got {}", expected, params.size())));
  }
  // Must stay alive until mysql_stmt_execute returns, because binding stores only pointers to the
  // values.
  ParamBinding binding(params);
  if (!params.empty() && mysql_stmt_bind_param(stmt_, binding.binds()) != 0) {
    return util::Unexpected(StatementError(stmt_));
  }
  if (mysql_stmt_execute(stmt_) != 0) {
    return util::Unexpected(StatementError(stmt_));
  }
  return {};
}

util::Result<ExecResult> Statement::Exec(std::span<const Param> params) {
  if (util::Status status = Execute(params); !status) {
    return util::Unexpected(status.error());
  }
  if (util::Status status = DiscardRows(stmt_); !status) {
    return util::Unexpected(status.error());
  }
  return ExecResult{static_cast<int64_t>(mysql_stmt_affected_rows(stmt_)),
                    static_cast<int64_t>(mysql_stmt_insert_id(stmt_))};
}

util::Result<Rows> Statement::Query(std::span<const Param> params,
                                    bool parse_time) {
  if (util::Status status = Execute(params); !status) {
    return util::Unexpected(status.error());
  }
  return ReadRows(stmt_, parse_time);
}

}  // namespace database
