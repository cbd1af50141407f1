#pragma once

#include <mysql.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "database/param.h"

namespace database {

// MYSQL_BIND entries for one execution, with the scratch values they point
// at; must outlive the execute call.
class ParamBinding {
 public:
  explicit ParamBinding(std::span<const Param> params);
  ParamBinding(const ParamBinding&) = delete;
  ParamBinding& operator=(const ParamBinding&) = delete;

  MYSQL_BIND* binds() { return binds_.data(); }

 private:
  struct Scratch {
    int64_t signed_value = 0;
    uint64_t unsigned_value = 0;
    signed char flag = 0;
    double real = 0;
    MYSQL_TIME time{};
    std::string text;
    unsigned long length = 0;
  };

  std::vector<MYSQL_BIND> binds_;
  std::vector<Scratch> scratch_;
};

}  // namespace database
