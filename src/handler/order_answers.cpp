/*
 * Gives order handlers one way to read the path id and to turn service errors into statuses, with
 * the wording for each kind of order passed in as OrderTexts.
 */
#include "handler/order_answers.h"

#include "service/errors.h"
#include "service/inventory_scope.h"
#include "service/order_lines.h"

namespace handler {

std::optional<int64_t> OrderID(http::Context& c, const OrderTexts& texts) {
  return parseIDParam(c, "id", texts.invalid_id);
}

void AnswerOrderError(http::Context& c, const util::Error& err,
                      const OrderTexts& texts) {
  if (err.Is(service::ErrNotFound)) {
    response::NotFound(c, texts.not_found);
  } else if (err.Is(service::ErrMaterialNotFound) ||
             err.Is(service::ErrMaterialObsolete) ||
             err.Is(service::ErrInsufficientStock) ||
             err.Is(service::ErrBalanceOutOfRange)) {
    // These refusals are reworded for the user, whereas the 409 and 500 below send the error's own
    // text.
    response::BadRequest(c, userFacingServiceErrorMessage(err));
  } else if (err.Is(service::ErrInventoryScopeUnavailable)) {
    response::Error(c, 409, err.text());
  } else {
    response::InternalError(c, err.text());
  }
}

}  // namespace handler
