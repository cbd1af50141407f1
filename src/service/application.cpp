/*
 * Takes material applications from filing to approval, rejection or cancellation. Rejecting and
 * cancelling read the application, check its state and then let the repository make the change,
 * whose conflict error covers a change made in between. Approval works in one transaction: the
 * application is read for update, goods are issued if asked for, the status is changed and the
 * whole is committed. Because a deadlock may end that transaction, the attempt lives in
 * `ApproveOnce` and can be run again from its start.
 */
#include "service/application.h"

#include <optional>
#include <utility>

#include "repository/outbound_application.h"
#include "service/deadlock_retry.h"
#include "service/order_creation.h"
#include "service/stock_update_event.h"

namespace service {
namespace {

// The repository's conflict means another change got there first.
util::Error Translate(const util::Error& err, const util::ErrorKind& conflict) {
  // Only the conflict is replaced by the service's own error; other errors pass through with their
  // cause intact.
  return err.Is(repository::ErrApplicationStatusConflict)
             ? util::Error(conflict)
             : err;
}

}  // namespace

util::Result<model::MaterialApplication> ApplicationService::Create(
    int64_t organizationID, int64_t userID,
    const model::CreateApplicationRequest& request,
    IdempotentCreation<model::MaterialApplication>* idempotent) {
  model::MaterialApplication application;
  application.OrganizationID = organizationID;
  application.UserID = userID;
  application.Purpose = request.Purpose;
  application.Status = model::kApplicationPending;
  // `request.Items` is dereferenced without a test, so the caller must have made sure that it is
  // set. The first unusable material ends the call before anything is stored.
  for (const model::ApplicationItemRequest& item : *request.Items) {
    auto exists = materials_.Exists(organizationID, item.MaterialID);
    if (!exists || !*exists) return util::Unexpected(ErrMaterialNotFound);
    auto active = materials_.IsActive(organizationID, item.MaterialID);
    if (!active) return util::Unexpected(active.error());
    if (!*active) return util::Unexpected(ErrMaterialObsolete);
    model::ApplicationItem& line = application.Items.emplace_back();
    line.MaterialID = item.MaterialID;
    line.Quantity = item.Quantity;
  }
  // Run again whole when the database ends it to break a deadlock, as a
  // conflict with another node surfaces at commit on a cluster.
  return BookIdempotently(
      db_, keys_, organizationID, idempotent, application,
      [&](database::Tx& tx,
          model::MaterialApplication& record) -> util::Status {
        // Runs inside the booking's transaction. The record is replaced by what the repository
        // returns, so the answer kept for the idempotency key is the stored application and not
        // the draft built above.
        auto stored = repository_.CreateTx(tx, record);
        if (!stored) return util::Unexpected(stored.error());
        record = std::move(*stored);
        return {};
      });
}

util::Result<ApplicationPage> ApplicationService::ListByUser(
    int64_t organizationID, int64_t userID, ApplicationFilter filter,
    int64_t limit, int64_t offset, const repository::ListOrder& order) {
  // Overwrites whatever the filter carried, which is what confines the list to this user.
  filter.userID = userID;
  return repository_.ListAll(organizationID, filter, limit, offset, order);
}

util::Result<ApplicationPage> ApplicationService::ListAll(
    int64_t organizationID, ApplicationFilter filter, int64_t limit,
    int64_t offset, const repository::ListOrder& order) {
  // User 0 lifts the restriction to one user.
  filter.userID = 0;
  return repository_.ListAll(organizationID, filter, limit, offset, order);
}

util::Status ApplicationService::Reject(int64_t organizationID, int64_t id,
                                        std::string_view reason) {
  auto application = repository_.GetByID(organizationID, id);
  if (!application) return util::Unexpected(ErrApplicationNotFound);
  // This read holds no lock, so it serves only for a clear early answer. If the application is
  // decided after it, the repository reports a conflict, which is translated to the same error.
  if (application->Status != model::kApplicationPending) {
    return util::Unexpected(ErrApplicationNotPending);
  }
  if (auto rejected = repository_.Reject(organizationID, id, reason);
      !rejected) {
    return util::Unexpected(
        Translate(rejected.error(), ErrApplicationNotPending));
  }
  return {};
}

util::Status ApplicationService::Cancel(int64_t organizationID, int64_t id,
                                        int64_t userID) {
  auto application = repository_.GetByID(organizationID, id);
  if (!application) return util::Unexpected(ErrApplicationNotFound);
  // Ownership comes before the status, so another member learns nothing about whether the
  // application is still pending.
  if (application->UserID != userID) {
    return util::Unexpected(ErrCannotCancelOthers);
  }
  if (application->Status != model::kApplicationPending) {
    return util::Unexpected(ErrCannotCancelApplication);
  }
  if (auto cancelled = repository_.Cancel(organizationID, id); !cancelled) {
    return util::Unexpected(
        Translate(cancelled.error(), ErrCannotCancelApplication));
  }
  return {};
}

util::Status ApplicationService::Approve(int64_t organizationID, int64_t id,
                                         int64_t approverID,
                                         bool autoOutbound) {
  // Read before the transaction, so that it never waits for a second
  // connection while holding one; its outcome counts where the issue needs
  // the scope.
  std::optional<util::Result<model::InventoryScope>> scope;
  // Without automatic issue `scope` stays empty, and `ApproveOnce` takes that as the sign to issue
  // nothing.
  if (autoOutbound) {
    scope = ResolveInventoryScope(warehouses_, organizationID, true);
  }
  // Each run opens its own transaction and reads the application anew, while the scope resolved
  // above is reused.
  return RetryOnDeadlock(organizationID, [&] {
    return ApproveOnce(organizationID, id, approverID, scope);
  });
}

util::Status ApplicationService::ApproveOnce(
    int64_t organizationID, int64_t id, int64_t approverID,
    const std::optional<util::Result<model::InventoryScope>>& scope) {
  auto tx = db_.BeginTx();
  if (!tx) return util::Unexpected(tx.error());
  // Read for update, so that of two approvals at once the later one waits and then finds the
  // status no longer pending, instead of issuing the goods twice.
  auto application = repository_.GetByIDForUpdateTx(*tx, organizationID, id);
  if (!application) {
    if (application.error().Is(database::ErrNoRows)) {
      return util::Unexpected(ErrApplicationNotFound);
    }
    return util::Unexpected(application.error());
  }
  if (application->Status != model::kApplicationPending) {
    return util::Unexpected(ErrApplicationNotPending);
  }
  // There are two layers: the optional tells whether goods are to be issued, the result whether
  // the scope could be resolved. A failed scope is reported only now, so a missing or already
  // decided application gets its own error first.
  if (scope) {
    if (!*scope) return util::Unexpected(scope->error());
    auto order = IssueGoodsTx(*tx, **scope, *application, approverID);
    if (!order) return util::Unexpected(order.error());
    // The goods an approval issues move the balances like any issue.
    AnnounceStockUpdateTx(*tx, organizationID, model::kOrderTypeOutbound,
                          order->ID, *order);
  }
  // On the same transaction as the issue above: an error here returns before the commit, so
  // neither the deductions nor the order are committed without the approval.
  if (auto approved =
          repository_.ApproveTx(*tx, organizationID, id, approverID);
      !approved) {
    return util::Unexpected(
        Translate(approved.error(), ErrApplicationNotPending));
  }
  // A commit can fail too, and its error is returned unchanged so that the retry around this
  // method can recognise a deadlock.
  if (auto committed = tx->Commit(); !committed) {
    return util::Unexpected(committed.error());
  }
  return {};
}

util::Result<model::OutboundOrder> ApplicationService::IssueGoodsTx(
    database::Tx& tx, const model::InventoryScope& scope,
    const model::MaterialApplication& application, int64_t approverID) {
  // On the transaction's own connection; an unreadable name leaves it
  // empty and the approval goes on.
  std::string approver =
      repository::ApplicationRepository::GetApproverName(tx, approverID)
          .value_or("");
  model::OutboundOrder order;
  order.Operator = approver;
  order.OutboundDate = util::Time::Now();
  order.Handler = approver;
  order.Receiver = application.Username;
  order.OrganizationID = application.OrganizationID;
  order.WarehouseID = scope.WarehouseID;
  order.LocationID = scope.LocationID;
  order.Status = model::kOrderStatusCompleted;
  // Filled in step with the items, so a position in this list is also a position in
  // `application.Items`.
  std::vector<int64_t> materials;
  for (const model::ApplicationItem& item : application.Items) {
    model::OutboundItem& line = order.Items.emplace_back();
    line.MaterialID = item.MaterialID;
    line.Quantity = item.Quantity;
    materials.push_back(item.MaterialID);
  }
  // Balances are taken in ascending material order, so that two issues sharing materials lock them
  // in the same sequence and do not deadlock on each other. Materials 7, 3, 5 give the positions
  // 1, 2, 0; the order's own lines keep the requested sequence.
  const std::vector<size_t> lock_order = materialSortedIndexes(materials);
  for (size_t position : lock_order) {
    const model::ApplicationItem& item = application.Items[position];
    if (auto deducted = stock_.DeductStockTx(
            tx, scope, item.MaterialID, util::Decimal::FromInt(item.Quantity));
        !deducted) {
      // A shortage on a later item also undoes the earlier deductions, since the error keeps
      // `ApproveOnce` from committing.
      if (deducted.error().Is(repository::ErrInsufficientStock)) {
        return util::Unexpected(ErrInsufficientStock);
      }
      return util::Unexpected(deducted.error());
    }
  }
  if (auto created = outbound_.CreateTx(tx, order); !created) {
    return util::Unexpected(created.error());
  }
  // Must follow the creation, which provides the order's id for the link.
  if (auto linked = repository::LinkIssuingApplicationTx(
          tx, application.OrganizationID, order.ID, application.ID);
      !linked) {
    return util::Unexpected(linked.error());
  }
  // The movements are booked under the application's type and id, not the order's, which is why
  // the link above is needed to get from one to the other.
  for (size_t position : lock_order) {
    const model::ApplicationItem& item = application.Items[position];
    if (auto logged = LogMovementTx(
            stock_, tx, scope, item.MaterialID, model::kStockLogOut,
            item.Quantity, model::kOrderTypeApplication, application.ID);
        !logged) {
      return util::Unexpected(logged.error());
    }
  }
  // As the API shows the order, for the stock event.
  return outbound_.GetByIDTx(tx, application.OrganizationID, order.ID);
}

}  // namespace service
