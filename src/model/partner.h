#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace model {

// The roles a partner list can be filtered by.
inline constexpr char kPartnerRoleSupplier[] = "supplier";
inline constexpr char kPartnerRoleCustomer[] = "customer";

// Business categories a partner may be filed under, per role.
inline constexpr char kPartnerCategoryMaterial[] = "material";
inline constexpr char kPartnerCategoryFinishedProduct[] = "finished_product";

// A supplier and/or customer as one organization records it: the shared
// legal identity (business_partners) joined with the organization's own
// terms (organization_partners). ID is the organization_partners id.
struct BusinessPartner {
  int64_t ID = 0;
  int64_t OrganizationID = 0;
  int64_t BusinessPartnerID = 0;
  std::string PartnerCode;  // fixed at creation
  std::string LegalName;
  std::string UnifiedCreditCode;
  std::string ContactName;
  std::string ContactPhone;
  std::string Address;
  bool IsSupplier = false;
  bool IsCustomer = false;
  std::string SupplierStatus;
  std::string CustomerStatus;
  // Absent (null) on an update keeps what is stored; present, even empty,
  // replaces it.
  std::optional<std::vector<std::string>> SupplierCategories;
  std::optional<std::vector<std::string>> CustomerCategories;
  std::string SettlementCurrency;
  std::string PaymentTerms;
};
BOOST_DESCRIBE_STRUCT(BusinessPartner, (),
                      (ID, OrganizationID, BusinessPartnerID, PartnerCode,
                       LegalName, UnifiedCreditCode, ContactName, ContactPhone,
                       Address, IsSupplier, IsCustomer, SupplierStatus,
                       CustomerStatus, SupplierCategories, CustomerCategories,
                       SettlementCurrency, PaymentTerms))
constexpr auto JsonRecord(const BusinessPartner*) {
  return json::Record("BusinessPartner");
}

}  // namespace model
