/*
 * Runs the library's global initialisation exactly once, even when threads race.
 */
#include "database/client_library.h"

#include <mysql.h>

#include <mutex>

namespace database {

void EnsureClientLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

}  // namespace database
