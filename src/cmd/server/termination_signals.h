#pragma once

#include <functional>

namespace server {

// Blocks SIGINT and SIGTERM in the calling thread and in every thread it
// starts afterwards, so that only the watcher receives them. Call first in
// main, before any thread exists.
void BlockTerminationSignals();

// Starts a detached thread that calls `graceful` on the first SIGINT or
// SIGTERM and `immediate` on any later one.
void WatchTerminationSignals(std::function<void()> graceful,
                             std::function<void()> immediate);

}  // namespace server
