/*
 * Checks and tidies business partners before they reach the repository. Create and Update both
 * check the organization first, then run normalizePartner on the caller's own object, and only
 * then test for required text, so those tests see trimmed values. The first failure is returned at
 * once and the repository is not called.
 */
#include "service/partner.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "service/normalize.h"

namespace service {
namespace {

// An absent list stays absent and an empty one stays present, because Update keeps the stored
// values only for an absent list.
util::Status NormalizeCategories(
    std::optional<std::vector<std::string>>& categories) {
  if (!categories) return {};
  std::vector<std::string> unique;
  for (std::string& category : *categories) {
    if (category != model::kPartnerCategoryMaterial &&
        category != model::kPartnerCategoryFinishedProduct) {
      return util::Unexpected(util::Error(errInvalidPartnerCategory));
    }
    // First occurrences keep their order: material, finished product, material becomes material,
    // finished product. The linear search is cheap, as only two values can get this far.
    if (std::ranges::find(unique, category) == unique.end()) {
      unique.push_back(std::move(category));
    }
  }
  *categories = std::move(unique);
  return {};
}

}  // namespace

util::Status normalizePartner(model::BusinessPartner& partner) {
  TrimSpace(partner.PartnerCode);
  TrimSpace(partner.LegalName);
  if (!partner.IsSupplier && !partner.IsCustomer) {
    return util::Unexpected(util::Error(errPartnerRoleRequired));
  }
  if (auto checked = NormalizeCategories(partner.SupplierCategories);
      !checked) {
    return checked;
  }
  if (auto checked = NormalizeCategories(partner.CustomerCategories);
      !checked) {
    return checked;
  }
  // Only a role that is set gets a default status, whereas the category lists above are checked
  // for both roles.
  if (partner.IsSupplier) DefaultStatus(partner.SupplierStatus);
  if (partner.IsCustomer) DefaultStatus(partner.CustomerStatus);
  return {};
}

util::Result<repository::PartnerPage> PartnerService::List(
    int64_t organizationID, std::string_view role, int64_t limit,
    int64_t offset, std::string_view category, std::string_view search,
    const repository::ListOrder& order) {
  if (auto valid = RequireOrganization(organizationID); !valid) {
    return util::Unexpected(valid.error());
  }
  if (!role.empty() && role != model::kPartnerRoleSupplier &&
      role != model::kPartnerRoleCustomer) {
    return util::Unexpected(util::Error(errInvalidPartnerRoleFilter));
  }
  return repository_.List(organizationID, role, limit, offset, category, search,
                          order);
}

util::Status PartnerService::Create(model::BusinessPartner& partner) {
  if (auto valid = RequireOrganization(partner.OrganizationID); !valid) {
    return valid;
  }
  if (auto normalized = normalizePartner(partner); !normalized) {
    return normalized;
  }
  // Has to follow normalizePartner: a code made only of blanks is empty only once trimmed.
  if (partner.PartnerCode.empty() || partner.LegalName.empty()) {
    return util::Unexpected(util::Error(errPartnerCodeAndNameRequired));
  }
  return repository_.Create(partner);
}

util::Status PartnerService::Update(model::BusinessPartner& partner) {
  if (auto valid = RequireOrganization(partner.OrganizationID); !valid) {
    return valid;
  }
  if (partner.ID == 0) {
    return util::Unexpected(util::Error(errUpdateRequiresID));
  }
  if (auto normalized = normalizePartner(partner); !normalized) {
    return normalized;
  }
  // The code is not required here, since an update does not rewrite it.
  if (partner.LegalName.empty()) {
    return util::Unexpected(util::Error(errPartnerLegalNameRequired));
  }
  return repository_.Update(partner);
}

}  // namespace service
