/*
 * Turns the client library's error state into util::Error values and sorts error numbers by what
 * they mean for a connection. Both handle types go through MakeError, which keeps the number as
 * the code for BreaksConnection and ServerUnreachable to judge later.
 */
#include "database/mysql_error.h"

#include <errmsg.h>
#include <fmt/format.h>
#include <mysqld_error.h>

namespace database {
namespace {

bool IsClientError(unsigned code) {
  return (code >= CR_MIN_ERROR && code <= CR_MAX_ERROR) ||
         code >= CER_MIN_ERROR;
}

util::Error MakeError(unsigned code, const char* sqlstate,
                      const char* message) {
  if (code == 0) return util::Error("unknown database error");
  if (IsClientError(code)) return util::Error(message).WithCode(code);
  return util::Error(fmt::format("Error {} ({}): {}", code, sqlstate, message))
      .WithCode(code);
}

}  // namespace

util::Error ConnectionError(MYSQL* mysql) {
  return MakeError(mysql_errno(mysql), mysql_sqlstate(mysql),
                   mysql_error(mysql));
}

// Statement failures are recorded on the statement handle, so read them before closing it.
util::Error StatementError(MYSQL_STMT* stmt) {
  return MakeError(mysql_stmt_errno(stmt), mysql_stmt_sqlstate(stmt),
                   mysql_stmt_error(stmt));
}

bool BreaksConnection(unsigned code) {
  switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    // The link may still be up, but client and server no longer agree on whose turn it is.
    case CR_COMMANDS_OUT_OF_SYNC:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
      return true;
    default:
      return false;
  }
}

bool ServerUnreachable(unsigned code) {
  switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    // The server is at its connection limit, so a later try may succeed.
    case ER_CON_COUNT_ERROR:
    case ER_SERVER_SHUTDOWN:
      return true;
    default:
      return false;
  }
}

}  // namespace database
