/*
 * Bounds an import by its row count: exactly model::kMaxImportRows rows pass, one more answers
 * 400.
 */
#include "handler/import_answers.h"

namespace handler {

bool checkImportRows(http::Context& c, size_t rows) {
  if (rows > model::kMaxImportRows) {
    response::BadRequest(c, fmt::format("rows must not hold more than {} rows",
                                        model::kMaxImportRows));
    return false;
  }
  return true;
}

}  // namespace handler
