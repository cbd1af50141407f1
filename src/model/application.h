/*
 * Defines material applications, their items and the request bodies that create, approve and
 * reject them. BOOST_DESCRIBE_STRUCT lists the members of each type for the JSON code, so a new
 * member must be added there as well. Where a type has a JsonRecord overload, it supplies tags for
 * some fields: JSON keys, omission of empty values, or validation rules.
 */
#pragma once

#include <boost/describe.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"
#include "util/time.h"

namespace model {

// Status is a plain string, so the compiler does not hold it to these four values.
inline constexpr char kApplicationPending[] = "pending";
inline constexpr char kApplicationApproved[] = "approved";
inline constexpr char kApplicationRejected[] = "rejected";
inline constexpr char kApplicationCancelled[] = "cancelled";

struct ApplicationItem {
  int64_t ID = 0;
  int64_t ApplicationID = 0;
  int64_t MaterialID = 0;
  std::string MaterialCode;
  std::string MaterialName;
  int64_t Quantity = 0;
};
BOOST_DESCRIBE_STRUCT(ApplicationItem, (),
                      (ID, ApplicationID, MaterialID, MaterialCode,
                       MaterialName, Quantity))

// A material request of one user in one organization. ApplicationNo is
// derived from the id on every read, never stored.
struct MaterialApplication {
  int64_t ID = 0;
  std::string ApplicationNo;
  int64_t OrganizationID = 0;
  int64_t UserID = 0;
  std::string Username;
  std::string Purpose;
  std::string Status;
  std::string RejectionReason;
  // Under omitempty a 0 leaves the key out of the JSON.
  int64_t ApprovedBy = 0;
  util::Time CreatedAt;
  util::Time UpdatedAt;
  // Under omitempty an empty list drops the key instead of writing [].
  std::vector<ApplicationItem> Items;
};
BOOST_DESCRIBE_STRUCT(MaterialApplication, (),
                      (ID, ApplicationNo, OrganizationID, UserID, Username,
                       Purpose, Status, RejectionReason, ApprovedBy, CreatedAt,
                       UpdatedAt, Items))
constexpr auto JsonRecord(const MaterialApplication*) {
  return json::Record(
      "MaterialApplication",
      {{"ApplicationNo", R"(json:"application_no,omitempty")"},
       {"Purpose", R"(json:"purpose,omitempty")"},
       {"RejectionReason", R"(json:"rejection_reason,omitempty")"},
       {"ApprovedBy", R"(json:"approved_by,omitempty")"},
       {"Items", R"(json:"items,omitempty")"}});
}

struct ApplicationItemRequest {
  int64_t MaterialID = 0;
  int64_t Quantity = 0;
};
BOOST_DESCRIBE_STRUCT(ApplicationItemRequest, (), (MaterialID, Quantity))
constexpr auto JsonRecord(const ApplicationItemRequest*) {
  // The record has no name of its own; its fields are reported under the path of the list that
  // holds it, such as CreateApplicationRequest.Items[0].Quantity. Checking a field stops at its
  // first failing rule, so gt=0 is tried only after required passed.
  return json::Record({{"MaterialID", R"(binding:"required")"},
                       {"Quantity", R"(binding:"required,gt=0")"}});
}

struct CreateApplicationRequest {
  std::string Purpose;
  // Validation sees nullopt as not present and an empty list as present with size 0, so the rules
  // can tell them apart.
  std::optional<std::vector<ApplicationItemRequest>> Items;
};
BOOST_DESCRIBE_STRUCT(CreateApplicationRequest, (), (Purpose, Items))
constexpr auto JsonRecord(const CreateApplicationRequest*) {
  // Elements are validated only once both rules on the list have passed. Purpose has no rule here.
  return json::Record("CreateApplicationRequest",
                      {{"Items", R"(binding:"required,min=1")"}});
}

struct ApproveApplicationRequest {
  // False by default, so outbound has to be asked for.
  bool AutoOutbound = false;
};
BOOST_DESCRIBE_STRUCT(ApproveApplicationRequest, (), (AutoOutbound))

struct RejectApplicationRequest {
  std::string Reason;
};
BOOST_DESCRIBE_STRUCT(RejectApplicationRequest, (), (Reason))
constexpr auto JsonRecord(const RejectApplicationRequest*) {
  // The name begins the key in error messages: RejectApplicationRequest.Reason.
  return json::Record("RejectApplicationRequest",
                      {{"Reason", R"(binding:"required")"}});
}

}  // namespace model
