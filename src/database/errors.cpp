/*
 * Recognises a duplicate-key error by its code and swaps it for a domain error.
 */
#include "database/errors.h"

namespace database {
namespace {

constexpr unsigned kDuplicateEntry = 1062;  // ER_DUP_ENTRY

}  // namespace

bool IsDuplicateEntry(const util::Error& err) {
  return err.code() == kDuplicateEntry;
}

util::Error translateDuplicate(const util::Error& err,
                               const util::ErrorKind& duplicate) {
  // Built from the kind alone, so the server's message is dropped.
  return IsDuplicateEntry(err) ? util::Error(duplicate) : err;
}

}  // namespace database
