#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace database {

// Parses a duration in the notation DSNs borrow from Go: a sequence of
// decimal numbers with unit suffixes ("5s", "1.5m", "1h30m", "500ms"); a lone
// "0" needs no unit. Returns nullopt for anything else.
std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view text);

}  // namespace database
