#pragma once

#include "util/error.h"

namespace database {

// A single-row read found nothing.
inline constexpr util::ErrorKind ErrNoRows{"sql: no rows in result set"};
// An update that had to hit one row matched none in the caller's scope.
inline constexpr util::ErrorKind ErrRecordNotFound{
    "记录不存在，可能已被删除或不属于当前组织"};
inline constexpr util::ErrorKind ErrTxDone{
    "sql: transaction has already been committed or rolled back"};
inline constexpr util::ErrorKind ErrDatabaseClosed{"sql: database is closed"};

// Unique keys are the only uniqueness check; their violation is recognised
// by the server's error number, whatever the message's language.
bool IsDuplicateEntry(const util::Error& err);

// The domain error `duplicate` when `err` is a duplicate-key error, `err`
// otherwise.
util::Error translateDuplicate(const util::Error& err,
                               const util::ErrorKind& duplicate);

// The same over a result: success stays success.
template <typename T>
util::Result<T> translateDuplicate(util::Result<T> result,
                                   const util::ErrorKind& duplicate) {
  if (!result) {
    return util::Unexpected(translateDuplicate(result.error(), duplicate));
  }
  return result;
}

}  // namespace database
