#pragma once

#include <cstdint>
#include <string>

#include "util/error.h"

namespace service {

// Shared by the master-data and organization services.
inline constexpr util::ErrorKind errInvalidMasterData{
    "code and name are required"};
inline constexpr util::ErrorKind errUpdateRequiresID{
    "id is required for update"};

// ErrInvalidOrganizationID unless the id is positive.
util::Status RequireOrganization(int64_t organizationID);
// Removes Unicode white space (full-width blanks included) around `text`.
void TrimSpace(std::string& text);
// Statuses are free text that defaults to active.
void DefaultStatus(std::string& status);

}  // namespace service
