#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/pool.h"
#include "model/partner.h"
#include "repository/list_order.h"
#include "util/error.h"

namespace repository {

inline constexpr util::ErrorKind ErrPartnerCategoryFilterNeedsRole{
    "业务分类筛选需要指定客户或供应商"};
inline constexpr util::ErrorKind ErrInvalidPartnerCategoryFilter{
    "invalid partner category"};

// The category filter value for partners without any category of the role.
inline constexpr std::string_view kUnclassifiedPartnerCategory = "unclassified";

// What the partner list sorts by; the id breaks ties.
inline constexpr SortColumn kPartnerSortColumns[] = {
    {"code", "op.partner_code"},
    {"name", "bp.legal_name"},
};

struct PartnerPage {
  std::vector<model::BusinessPartner> Items;
  int64_t Total = 0;
};

// A stored comma list as a list; "" gives an empty list.
std::vector<std::string> splitPartnerCategories(std::string_view stored);
// nullopt for an absent list (the stored value is kept), the comma-joined
// text otherwise ("" for an empty list).
std::optional<std::string> optionalPartnerCategories(
    const std::optional<std::vector<std::string>>& categories);

// Partners of one organization, each split over its legal identity
// (business_partners) and the organization's own record
// (organization_partners). Empty optional texts are stored as NULL and read
// back as "".
class PartnerRepository {
 public:
  explicit PartnerRepository(database::Pool& db) : db_(db) {}

  // A page ordered by partner code unless `order` names a column, with the
  // number of matching partners. `role` is "", "supplier" or "customer"; a
  // non-empty `category` (material, finished_product or unclassified)
  // filters that role's categories and needs a role; a non-empty `search`
  // keeps the partners whose code or legal name contains it.
  util::Result<PartnerPage> List(int64_t organizationID, std::string_view role,
                                 int64_t limit, int64_t offset,
                                 std::string_view category,
                                 std::string_view search,
                                 const ListOrder& order);
  // Both rows in one transaction; stores both new ids in `partner`.
  util::Status Create(model::BusinessPartner& partner);
  // Both rows in one transaction, with the organization's partner row locked
  // throughout; the partner code is never rewritten. ErrRecordNotFound when
  // the organization has no partner with that id.
  util::Status Update(const model::BusinessPartner& partner);

 private:
  database::Pool& db_;
};

}  // namespace repository
