/*
 * Decides whether one field's value satisfies one binding rule, from facts the caller has gathered
 * about that value.
 */
#include "json/rules.h"

namespace json::detail {

bool Passes(const Rule& rule, const Facts& facts) {
  switch (rule.kind) {
    case RuleKind::kRequired:
      if (!facts.present) return false;
      if (facts.optional) return true;
      switch (facts.shape) {
        case Shape::kText:
          return !facts.text.empty();
        case Shape::kInteger:
          return facts.integer != 0;
        case Shape::kList:
        case Shape::kOther:
          return true;
      }
      return true;
    case RuleKind::kGt:
      // An absent optional is left to `required`.
      return !facts.present || facts.integer > rule.param;
    // A negative bound counts as 0; cast to unsigned as it stands, -1 would become a size no list
    // could reach.
    case RuleKind::kMin:
      return facts.size >=
             static_cast<uint64_t>(rule.param < 0 ? 0 : rule.param);
  }
  return true;
}

}  // namespace json::detail
