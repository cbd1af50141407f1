#pragma once

#include <cstdint>

#include "database/executor.h"
#include "model/user_request.h"
#include "util/error.h"

namespace repository {

inline constexpr util::ErrorKind ErrInvalidOrganizations{
    "公司授权或默认公司无效，请选择启用且已授权的公司"};

// Replaces the user's organization assignment (the list and its default)
// inside the caller's transaction and records old and new state in the
// organization audit log, even when nothing changed. An input without
// organization_ids and default_organization_id leaves an existing user's
// assignment alone and writes nothing. Must run after the user's roles are
// written: super administrators are held to looser rules. Any rule broken
// is ErrInvalidOrganizations.
util::Status replaceUserOrganizationsTx(
    database::Executor& tx, int64_t userID,
    const model::UserOrganizationInput& input, bool creating);

}  // namespace repository
