/*
 * Lists, creates and updates an organization's partners, each stored as a business_partners row
 * joined to an organization_partners row. List turns its arguments into one clause with matching
 * parameters, counts with it, then selects and scans a page with it. Create and Update write both
 * tables in one transaction and commit last. Category lists are stored as comma-joined text,
 * joined on writing and split on reading.
 */
#include "repository/partner.h"

#include <fmt/format.h>

#include <utility>

#include "database/errors.h"
#include "database/tx.h"
#include "repository/like_pattern.h"

namespace repository {
namespace {

// The ? takes the organization id, so that value has to stay first in the parameters. The leading
// space lets the text follow a select list directly.
constexpr char kPartnerFrom[] =
    " FROM organization_partners op JOIN business_partners bp ON bp.id = "
    "op.business_partner_id WHERE op.organization_id = ?";

// FROM and WHERE, shared by the count and the page, with their arguments.
struct PartnerFilter {
  // Grows in step with `params`: values bind by position, so each ? appended here needs its value
  // appended there before the next one.
  std::string clause;
  std::vector<database::Param> params;
};

// Starts from the organization condition and appends an AND for each filter given. Role supplier
// with a search and category material gives the parameters organization id, pattern, pattern,
// category.
util::Result<PartnerFilter> BuildPartnerFilter(int64_t organizationID,
                                               std::string_view role,
                                               std::string_view category,
                                               std::string_view search) {
  PartnerFilter filter{kPartnerFrom, {organizationID}};
  if (!search.empty()) {
    // {0} puts the same LIKE text in twice, for the code and for the legal name, so the pattern is
    // bound twice too. The first append copies it and the last one may move it.
    filter.clause += fmt::format(
        " AND (op.partner_code {0} OR bp.legal_name {0})", kLikeContains);
    std::string pattern = ContainsPattern(search);
    filter.params.emplace_back(pattern);
    filter.params.emplace_back(std::move(pattern));
  }
  // Stays empty unless the role is supplier or customer. Another role adds no condition, and a
  // category filter is then refused because there is no column to search.
  std::string_view category_column;
  if (role == model::kPartnerRoleSupplier) {
    filter.clause += " AND op.is_supplier = TRUE";
    category_column = "op.supplier_categories";
  } else if (role == model::kPartnerRoleCustomer) {
    filter.clause += " AND op.is_customer = TRUE";
    category_column = "op.customer_categories";
  }
  if (category.empty()) return filter;
  if (category_column.empty()) {
    return util::Unexpected(util::Error(ErrPartnerCategoryFilterNeedsRole));
  }
  if (category == kUnclassifiedPartnerCategory) {
    filter.clause += fmt::format(" AND {} = ''", category_column);
  } else if (category == model::kPartnerCategoryMaterial ||
             category == model::kPartnerCategoryFinishedProduct) {
    // FIND_IN_SET compares whole entries of the comma list and gives their position from 1, or 0
    // when absent: finished_product in "material,finished_product" gives 2. The column name cannot
    // be bound as a parameter, so it goes into the text; it comes from the two constants above.
    filter.clause +=
        fmt::format(" AND FIND_IN_SET(?, {}) > 0", category_column);
    filter.params.emplace_back(category);
  } else {
    return util::Unexpected(util::Error(ErrInvalidPartnerCategoryFilter));
  }
  return filter;
}

// Scan fills its targets by position, so their order must follow the SELECT in List; a column
// added there needs a target at the same place here. The categories pass through local strings
// because the model holds them as lists.
util::Result<model::BusinessPartner> ScanPartner(const database::Row& row) {
  model::BusinessPartner partner;
  std::string supplier_categories, customer_categories;
  if (auto scanned = row.Scan(
          partner.ID, partner.OrganizationID, partner.BusinessPartnerID,
          partner.PartnerCode, partner.LegalName, partner.UnifiedCreditCode,
          partner.ContactName, partner.ContactPhone, partner.Address,
          partner.IsSupplier, partner.IsCustomer, partner.SupplierStatus,
          partner.CustomerStatus, partner.SettlementCurrency,
          partner.PaymentTerms, supplier_categories, customer_categories);
      !scanned) {
    return util::Unexpected(scanned.error());
  }
  // An empty stored text becomes an empty list, not an absent one. A partner read here and passed
  // back to Update therefore has its lists written again as they are.
  partner.SupplierCategories = splitPartnerCategories(supplier_categories);
  partner.CustomerCategories = splitPartnerCategories(customer_categories);
  return partner;
}

}  // namespace

// Cuts at each comma and keeps empty parts, so "a,,b" gives three entries and "a," gives two. The
// early return is needed because the loop would turn the empty text into one empty entry.
std::vector<std::string> splitPartnerCategories(std::string_view stored) {
  std::vector<std::string> categories;
  if (stored.empty()) return categories;
  while (true) {
    std::size_t comma = stored.find(',');
    // Without a further comma `comma` is npos, and substr(0, npos) takes the whole rest as the
    // last entry.
    categories.emplace_back(stored.substr(0, comma));
    if (comma == std::string_view::npos) return categories;
    stored.remove_prefix(comma + 1);
  }
}

std::optional<std::string> optionalPartnerCategories(
    const std::optional<std::vector<std::string>>& categories) {
  if (!categories) return std::nullopt;
  // Entries are joined as they are, so they must not contain a comma: splitPartnerCategories would
  // read such an entry back as two.
  return fmt::format("{}", fmt::join(*categories, ","));
}

util::Result<PartnerPage> PartnerRepository::List(int64_t organizationID,
                                                  std::string_view role,
                                                  int64_t limit, int64_t offset,
                                                  std::string_view category,
                                                  std::string_view search,
                                                  const ListOrder& order) {
  auto filter = BuildPartnerFilter(organizationID, role, category, search);
  if (!filter) return util::Unexpected(filter.error());

  PartnerPage page;
  auto count = db_.QueryRow("SELECT COUNT(*)" + filter->clause, filter->params);
  if (!count) return util::Unexpected(count.error());
  if (auto scanned = count->Scan(page.Total); !scanned) {
    return util::Unexpected(scanned.error());
  }

  // Appended after the count has run, in the order of the page's last two placeholders.
  filter->params.emplace_back(limit);
  filter->params.emplace_back(offset);
  // The first id is the organization's own record, the one Update looks up; bp.id, the third
  // column, is the legal identity.
  auto rows = db_.Query(
      "SELECT op.id, op.organization_id, bp.id, op.partner_code, "
      "bp.legal_name, COALESCE(bp.unified_credit_code, ''), "
      "COALESCE(bp.contact_name, ''), COALESCE(bp.contact_phone, ''), "
      "COALESCE(bp.address, ''), op.is_supplier, op.is_customer, "
      "COALESCE(op.supplier_status, ''), COALESCE(op.customer_status, ''), "
      "COALESCE(op.settlement_currency, ''), COALESCE(op.payment_terms, ''), "
      "op.supplier_categories, op.customer_categories" +
          filter->clause + " " +
          // Codes may repeat: the id keeps pages from repeating or skipping
          // a partner.
          OrderByClause(order, "op.id", "ORDER BY op.partner_code, op.id") +
          " LIMIT ? OFFSET ?",
      filter->params);
  if (!rows) return util::Unexpected(rows.error());
  auto items = database::ScanAll<model::BusinessPartner>(*rows, ScanPartner);
  if (!items) return util::Unexpected(items.error());
  page.Items = std::move(*items);
  return page;
}

// Inserts the identity first, because the organization's record needs its generated id. The ids
// reach `partner` after the commit, so a failed call leaves it unchanged.
util::Status PartnerRepository::Create(model::BusinessPartner& partner) {
  auto tx = db_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());

  auto identity = tx->Exec(
      "INSERT INTO business_partners (legal_name, unified_credit_code, "
      "contact_name, contact_phone, address) VALUES (?, NULLIF(?, ''), "
      "NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''))",
      partner.LegalName, partner.UnifiedCreditCode, partner.ContactName,
      partner.ContactPhone, partner.Address);
  if (!identity) return util::Unexpected(identity.error());
  int64_t business_partner_id = identity->last_insert_id;

  // An insert has no stored value to keep, so an absent category list is written as "", the same
  // text the unclassified filter looks for.
  auto record = tx->Exec(
      "INSERT INTO organization_partners (organization_id, "
      "business_partner_id, partner_code, is_supplier, is_customer, "
      "supplier_status, customer_status, settlement_currency, payment_terms, "
      "supplier_categories, customer_categories) VALUES (?, ?, ?, ?, ?, "
      "NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''), NULLIF(?, ''), ?, ?)",
      partner.OrganizationID, business_partner_id, partner.PartnerCode,
      partner.IsSupplier, partner.IsCustomer, partner.SupplierStatus,
      partner.CustomerStatus, partner.SettlementCurrency, partner.PaymentTerms,
      optionalPartnerCategories(partner.SupplierCategories).value_or(""),
      optionalPartnerCategories(partner.CustomerCategories).value_or(""));
  if (!record) return util::Unexpected(record.error());

  if (auto committed = tx->Commit(); !committed) return committed;
  partner.BusinessPartnerID = business_partner_id;
  partner.ID = record->last_insert_id;
  return {};
}

// Finds the identity through the organization's own record, then rewrites both rows and commits.
// The FOR UPDATE lock makes concurrent updates of one partner run in turn.
util::Status PartnerRepository::Update(const model::BusinessPartner& partner) {
  auto tx = db_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());

  auto locked = tx->QueryRow(
      "SELECT business_partner_id FROM organization_partners WHERE id = ? AND "
      "organization_id = ? FOR UPDATE",
      partner.ID, partner.OrganizationID);
  // The no-rows case alone becomes ErrRecordNotFound; other failures pass through, so a caller can
  // tell a missing partner from a database error.
  if (!locked) {
    if (locked.error().Is(database::ErrNoRows)) {
      return util::Unexpected(util::Error(database::ErrRecordNotFound));
    }
    return util::Unexpected(locked.error());
  }
  // The identity the stored record points to, never one named by the body.
  int64_t business_partner_id = 0;
  if (auto scanned = locked->Scan(business_partner_id); !scanned) {
    return scanned;
  }
  auto identity = tx->Exec(
      "UPDATE business_partners SET legal_name = ?, unified_credit_code = "
      "NULLIF(?, ''), contact_name = NULLIF(?, ''), contact_phone = NULLIF(?, "
      "''), address = NULLIF(?, '') WHERE id = ?",
      partner.LegalName, partner.UnifiedCreditCode, partner.ContactName,
      partner.ContactPhone, partner.Address, business_partner_id);
  if (!identity) return util::Unexpected(identity.error());

  // COALESCE keeps the stored categories when the list is absent, while an empty list arrives as
  // "", which is not NULL, and clears them. The texts under NULLIF have no such distinction: an
  // empty one erases the stored value.
  auto record = tx->Exec(
      "UPDATE organization_partners SET is_supplier = ?, is_customer = ?, "
      "supplier_status = NULLIF(?, ''), customer_status = NULLIF(?, ''), "
      "settlement_currency = NULLIF(?, ''), payment_terms = NULLIF(?, ''), "
      "supplier_categories = COALESCE(?, supplier_categories), "
      "customer_categories = COALESCE(?, customer_categories) WHERE id = ? "
      "AND organization_id = ?",
      partner.IsSupplier, partner.IsCustomer, partner.SupplierStatus,
      partner.CustomerStatus, partner.SettlementCurrency, partner.PaymentTerms,
      optionalPartnerCategories(partner.SupplierCategories),
      optionalPartnerCategories(partner.CustomerCategories), partner.ID,
      partner.OrganizationID);
  if (!record) return util::Unexpected(record.error());

  if (auto committed = tx->Commit(); !committed) {
    return util::Unexpected(
        util::Error::Wrap("commit partner update", committed.error()));
  }
  return {};
}

}  // namespace repository
