#pragma once

namespace database {

// Initialises the client library once per process, before the first
// connection. libmariadb keeps no per-thread state (its mysql_thread_init is
// a no-op), so worker threads need no setup of their own.
void EnsureClientLibrary();

}  // namespace database
