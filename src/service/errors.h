#pragma once

// Storage errors the callers of the services tell apart, under the service
// layer's names, so that handlers and middleware need no repository or
// database header. Each name is the same kind, so Is() matches either.

#include "database/errors.h"
#include "repository/user.h"
#include "repository/user_organization.h"
#include "repository/warehouse.h"
#include "util/error.h"

namespace service {

// A refusal of the given kind, as a service returns it.
inline util::Status Fail(const util::ErrorKind& kind) {
  return util::Unexpected(util::Error(kind));
}

// A single-row read found nothing.
inline constexpr const util::ErrorKind& ErrNotFound = database::ErrNoRows;
// A write aimed at a row the organization does not have.
inline constexpr const util::ErrorKind& ErrRecordNotFound =
    database::ErrRecordNotFound;

inline constexpr const util::ErrorKind& ErrDuplicateWarehouse =
    repository::ErrDuplicateWarehouse;
inline constexpr const util::ErrorKind& ErrDuplicateLocation =
    repository::ErrDuplicateLocation;
inline constexpr const util::ErrorKind& ErrInvalidRoles =
    repository::ErrInvalidRoles;
inline constexpr const util::ErrorKind& ErrLastSuperAdmin =
    repository::ErrLastSuperAdmin;
inline constexpr const util::ErrorKind& ErrInvalidOrganizations =
    repository::ErrInvalidOrganizations;

}  // namespace service
