#pragma once

#include <cstdint>
#include <string_view>

#include "database/pool.h"
#include "model/partner.h"
#include "repository/partner.h"
#include "util/error.h"

namespace service {

using repository::kPartnerSortColumns;

inline constexpr util::ErrorKind errInvalidPartnerRoleFilter{
    "role must be supplier or customer"};
inline constexpr util::ErrorKind errPartnerRoleRequired{
    "at least one partner role is required"};
inline constexpr util::ErrorKind errInvalidPartnerCategory{
    "业务分类只能选择物料级（生产）或成品级（经营买卖）"};
inline constexpr util::ErrorKind errPartnerCodeAndNameRequired{
    "partner_code and legal_name are required"};
inline constexpr util::ErrorKind errPartnerLegalNameRequired{
    "legal_name is required"};

// Trims code and legal name, requires a role, checks and de-duplicates the
// category lists (keeping first-given order) and defaults the status of
// each role that is set to active.
util::Status normalizePartner(model::BusinessPartner& partner);

// Suppliers and customers of one organization.
class PartnerService {
 public:
  explicit PartnerService(database::Pool& db) : repository_(db) {}

  // `role` must be "", supplier or customer.
  util::Result<repository::PartnerPage> List(
      int64_t organizationID, std::string_view role, int64_t limit,
      int64_t offset, std::string_view category, std::string_view search,
      const repository::ListOrder& order);
  // Stores both new ids in `partner`, which is normalised in place.
  util::Status Create(model::BusinessPartner& partner);
  // Rewrites everything but the partner code; category lists that are
  // absent keep their stored values.
  util::Status Update(model::BusinessPartner& partner);

 private:
  repository::PartnerRepository repository_;
};

}  // namespace service
