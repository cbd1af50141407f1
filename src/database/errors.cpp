#include "database/errors.h"

namespace database {

bool IsDuplicateEntry(const util::Error& err) {
  return err.text().find("Duplicate entry") != std::string::npos;
}

util::Error translateDuplicate(const util::Error& err,
                               const util::ErrorKind& duplicate) {
  return IsDuplicateEntry(err) ? util::Error(duplicate) : err;
}

}  // namespace database
