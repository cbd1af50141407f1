#pragma once

#include <cstdint>

#include "util/time.h"

// Seconds since the epoch, as tokens and tickets carry them.
inline int64_t UnixNow() { return util::Time::Now().UnixSeconds(); }
