#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "database/param.h"
#include "database/row.h"
#include "util/error.h"

namespace database {

struct ExecResult {
  // Rows matched, not only changed, when the DSN sets clientFoundRows=true.
  int64_t affected_rows = 0;
  int64_t last_insert_id = 0;
};

template <typename... Args>
concept ParamArgs = (std::constructible_from<Param, Args&&> && ...);

// Runs statements either on the pool or inside a transaction, so one
// repository routine serves both. SQL text must be assembled from fixed
// fragments; every value travels as a '?' argument.
class Executor {
 public:
  virtual ~Executor() = default;

  util::Result<ExecResult> Exec(std::string_view sql,
                                std::span<const Param> params) {
    return DoExec(sql, params);
  }
  util::Result<Rows> Query(std::string_view sql,
                           std::span<const Param> params) {
    return DoQuery(sql, params);
  }
  // The first row; ErrNoRows when there is none.
  util::Result<Row> QueryRow(std::string_view sql,
                             std::span<const Param> params);

  template <typename... Args>
  requires ParamArgs<Args...> util::Result<ExecResult> Exec(
      std::string_view sql, Args&&... args) {
    const std::array<Param, sizeof...(Args)> params{
        Param(std::forward<Args>(args))...};
    return DoExec(sql, params);
  }
  template <typename... Args>
  requires ParamArgs<Args...> util::Result<Rows> Query(std::string_view sql,
                                                       Args&&... args) {
    const std::array<Param, sizeof...(Args)> params{
        Param(std::forward<Args>(args))...};
    return DoQuery(sql, params);
  }
  template <typename... Args>
  requires ParamArgs<Args...> util::Result<Row> QueryRow(std::string_view sql,
                                                         Args&&... args) {
    const std::array<Param, sizeof...(Args)> params{
        Param(std::forward<Args>(args))...};
    return QueryRow(sql, std::span<const Param>(params));
  }

 protected:
  virtual util::Result<ExecResult> DoExec(std::string_view sql,
                                          std::span<const Param> params) = 0;
  virtual util::Result<Rows> DoQuery(std::string_view sql,
                                     std::span<const Param> params) = 0;
};

// Runs an update that must hit a row; zero affected rows is
// ErrRecordNotFound (rows matched count, so rewriting equal values passes).
util::Status execExpectingRow(Executor& executor, std::string_view sql,
                              std::span<const Param> params);

template <typename... Args>
requires ParamArgs<Args...> util::Status execExpectingRow(Executor& executor,
                                                          std::string_view sql,
                                                          Args&&... args) {
  const std::array<Param, sizeof...(Args)> params{
      Param(std::forward<Args>(args))...};
  return execExpectingRow(executor, sql, std::span<const Param>(params));
}

}  // namespace database
