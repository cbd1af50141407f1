/*
 * Supplies the sample records shared by the schema, validator and writer tests.
 * BOOST_DESCRIBE_STRUCT lists a record's bases and members in the order the tests expect them to
 * be checked and written; a JsonRecord overload, where there is one, adds a record name and tags
 * for single fields. The json tag sets the key and omitempty, the binding tag sets the rules, and
 * a field without a json key gets one derived from its member name. Expected texts in the tests
 * spell out these names, orders and rules, so a change here has to be matched there.
 */
#pragma once

// Records shaped like the API's request bodies and answers.

#include <boost/describe/class.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/raw_message.h"
#include "json/record.h"
#include "util/decimal.h"
#include "util/time.h"

namespace testrec {

// Both members are plain strings, so required can only test for emptiness: a missing key and ""
// fail alike.
struct LoginRequest {
  std::string Username;
  std::string Password;
};
BOOST_DESCRIBE_STRUCT(LoginRequest, (), (Username, Password))
constexpr auto JsonRecord(const LoginRequest*) {
  // The pointer parameter has no name because only its type matters: it selects the overload for
  // this record.
  return json::Record("LoginRequest",
                      {{"Username", R"(json:"username" binding:"required")"},
                       {"Password", R"(json:"password" binding:"required")"}});
}

struct InboundItemRequest {
  int64_t MaterialID = 0;
  int64_t Quantity = 0;
  // Optional, so that an absent value stays distinct from 0, and below from false.
  std::optional<util::Decimal> WarningStock;
  std::optional<bool> WarningEnabled;
};
BOOST_DESCRIBE_STRUCT(InboundItemRequest, (),
                      (MaterialID, Quantity, WarningStock, WarningEnabled))
constexpr auto JsonRecord(const InboundItemRequest*) {
  // Nameless, since errors reach an item through the list that holds it, as in
  // CreateInboundRequest.Items[0].Quantity.
  return json::Record({{"MaterialID", R"(binding:"required")"},
                       {"Quantity", R"(binding:"required,gt=0")"}});
}

struct CreateInboundRequest {
  std::string Handler;
  std::string Supplier;
  std::string Remark;
  // Optional, so that a missing or null list, which fails required, differs from an empty one,
  // which passes required and fails min=1.
  std::optional<std::vector<InboundItemRequest>> Items;
};
BOOST_DESCRIBE_STRUCT(CreateInboundRequest, (),
                      (Handler, Supplier, Remark, Items))
constexpr auto JsonRecord(const CreateInboundRequest*) {
  return json::Record("CreateInboundRequest",
                      {{"Handler", R"(binding:"required")"},
                       {"Supplier", R"(binding:"required")"},
                       {"Items", R"(binding:"required,min=1")"}});
}

// Declared without a name: its validation lines name the fields alone.
struct SwitchRequest {
  int64_t OrganizationID = 0;
  int64_t PreviousOrganizationID = 0;
};
BOOST_DESCRIBE_STRUCT(SwitchRequest, (),
                      (OrganizationID, PreviousOrganizationID))
constexpr auto JsonRecord(const SwitchRequest*) {
  // The rules run from left to right and stop at the first failure: 0 is reported as required,
  // while -5 passes that and is reported as gt.
  return json::Record({{"OrganizationID", R"(binding:"required,gt=0")"}});
}

struct Role {
  int64_t ID = 0;
  std::string Code;
  bool Enabled = false;
  std::vector<int64_t> Permissions;
  util::Time CreatedAt;
};
// No JsonRecord follows, so the keys come from the member names, CreatedAt giving created_at, and
// output schemas write the record inline.
BOOST_DESCRIBE_STRUCT(Role, (), (ID, Code, Enabled, Permissions, CreatedAt))

struct User {
  std::optional<std::vector<int64_t>> OrganizationIDs;
  std::optional<int64_t> DefaultOrganizationID;
  int64_t ID = 0;
  std::string Username;
  std::string Password;
  std::vector<Role> Roles;
  util::Time CreatedAt;
};
BOOST_DESCRIBE_STRUCT(User, (),
                      (OrganizationIDs, DefaultOrganizationID, ID, Username,
                       Password, Roles, CreatedAt))
constexpr auto JsonRecord(const User*) {
  return json::Record({{"Password", R"(json:"-")"}});
}

// Every kind of value under omitempty.
struct Sparse {
  std::string Spec;
  int64_t ApprovedBy = 0;
  bool Urgent = false;
  std::optional<std::string> ManufacturerModel;
  std::optional<int64_t> CategoryID;
  std::vector<int64_t> Items;
  // Empty both when absent and when it holds no elements, unlike the optional text and number
  // above, which count as empty only when absent.
  std::optional<std::vector<int64_t>> Tags;
  json::RawMessage Extra;
  util::Decimal Balance;
  util::Time UpdatedAt;
};
BOOST_DESCRIBE_STRUCT(Sparse, (),
                      (Spec, ApprovedBy, Urgent, ManufacturerModel, CategoryID,
                       Items, Tags, Extra, Balance, UpdatedAt))
constexpr auto JsonRecord(const Sparse*) {
  // The tag of Urgent has nothing before the comma, so its key is still derived from the member
  // name and only omitempty is added.
  return json::Record({
      {"Spec", R"(json:"spec,omitempty")"},
      {"ApprovedBy", R"(json:"approved_by,omitempty")"},
      {"Urgent", R"(json:",omitempty")"},
      {"ManufacturerModel", R"(json:"manufacturer_model,omitempty")"},
      {"CategoryID", R"(json:"category_id,omitempty")"},
      {"Items", R"(json:"items,omitempty")"},
      {"Tags", R"(json:"tags,omitempty")"},
      {"Extra", R"(json:"extra,omitempty")"},
      {"Balance", R"(json:"balance,omitempty")"},
      {"UpdatedAt", R"(json:"updated_at,omitempty")"},
  });
}

// Embedding: the base's fields come first; Name of the outer record hides
// the base's.
struct Audit {
  std::string Name;
  int64_t ActorUserID = 0;
};
BOOST_DESCRIBE_STRUCT(Audit, (), (Name, ActorUserID))
constexpr auto JsonRecord(const Audit*) {
  return json::Record("Audit", {{"ActorUserID", R"(binding:"required")"}});
}

// Holds two members called Name. Unqualified access reaches the outer one; the base's needs
// testrec::Audit::Name.
struct AuditedChange : Audit {
  std::string Name;
  std::string Action;
};
BOOST_DESCRIBE_STRUCT(AuditedChange, (Audit), (Name, Action))
constexpr auto JsonRecord(const AuditedChange*) {
  return json::Record("AuditedChange", {{"Action", R"(binding:"required")"}});
}

// Declares nothing itself: nameless, and its base's tags stay the base's.
struct PlainChange : Audit {
  std::string Action;
};
// A PlainChange pointer converts to an Audit pointer, so an ordinary overloaded call would pick
// Audit's JsonRecord. The validator test guards against that by expecting the path
// Audit.ActorUserID with no record name before it.
BOOST_DESCRIBE_STRUCT(PlainChange, (Audit), (Action))

struct MaterialRequest {
  std::optional<int64_t> CategoryID;
  std::optional<int64_t> BaseUnitID;
  std::optional<std::string> MaterialImage;
  util::Decimal Price;
  util::Time ValidFrom;
  json::RawMessage DefaultOrganizationID;
};
BOOST_DESCRIBE_STRUCT(MaterialRequest, (),
                      (CategoryID, BaseUnitID, MaterialImage, Price, ValidFrom,
                       DefaultOrganizationID))
constexpr auto JsonRecord(const MaterialRequest*) {
  // For an optional, 0 gets past required, so CategoryID needs gt=0 to refuse it. BaseUnitID may
  // be left out, but once present it must be positive.
  return json::Record("MaterialRequest",
                      {{"CategoryID", R"(binding:"required,gt=0")"},
                       {"BaseUnitID", R"(binding:"gt=0")"}});
}

}  // namespace testrec
