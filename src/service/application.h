#pragma once

#include <cstdint>
#include <string_view>

#include "database/pool.h"
#include "model/application.h"
#include "repository/application.h"
#include "service/material.h"
#include "util/error.h"

namespace service {

inline constexpr util::ErrorKind ErrApplicationNotFound{
    "application not found"};
inline constexpr util::ErrorKind ErrApplicationNotPending{
    "application is not pending"};
inline constexpr util::ErrorKind ErrCannotCancelApplication{
    "cannot cancel application"};
inline constexpr util::ErrorKind ErrCannotCancelOthers{
    "cannot cancel others' applications"};
inline constexpr util::ErrorKind ErrMaterialNotFound{"material not found"};
inline constexpr util::ErrorKind ErrMaterialObsolete{"material is obsolete"};

using ApplicationPage = repository::ApplicationPage;

// Material requests: filed by members, cancelled by their requester while
// pending, approved (optionally issuing the goods at once) or rejected by
// administrators.
class ApplicationService {
 public:
  explicit ApplicationService(database::Pool& db)
      : db_(db), repository_(db), materials_(db) {}

  // The stored application, read on the pool after its transaction.
  util::Result<model::MaterialApplication> Create(
      int64_t organizationID, int64_t userID,
      const model::CreateApplicationRequest& request);
  util::Result<ApplicationPage> ListByUser(int64_t organizationID,
                                           int64_t userID,
                                           std::string_view status,
                                           int64_t limit, int64_t offset);
  util::Result<ApplicationPage> ListAll(int64_t organizationID,
                                        std::string_view status, int64_t limit,
                                        int64_t offset);
  util::Status Approve(int64_t organizationID, int64_t id, int64_t approverID,
                       bool autoOutbound);
  util::Status Reject(int64_t organizationID, int64_t id,
                      std::string_view reason);
  util::Status Cancel(int64_t organizationID, int64_t id, int64_t userID);

 private:
  // The automatic issue of an approval, inside its transaction: the
  // balances lowered in ascending material order, a completed outbound
  // order for the requester and one stock log per item.
  util::Status IssueGoodsTx(database::Tx& tx,
                            const model::MaterialApplication& application,
                            int64_t approverID);

  database::Pool& db_;
  repository::ApplicationRepository repository_;
  MaterialService materials_;
};

}  // namespace service
