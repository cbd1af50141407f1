#pragma once

#include <mysql.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "database/dsn.h"
#include "database/executor.h"
#include "database/statement.h"
#include "util/error.h"

namespace database {

// One client connection with its prepared-statement cache. Used by one
// thread at a time.
class Connection {
 public:
  static util::Result<std::unique_ptr<Connection>> Open(const DsnConfig& cfg);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The cached statement for `sql`, prepared on first use. A failure here
  // means nothing has executed, so the caller may retry elsewhere.
  util::Result<Statement*> Prepare(std::string_view sql);
  util::Result<ExecResult> Exec(Statement& statement,
                                std::span<const Param> params);
  util::Result<Rows> Query(Statement& statement, std::span<const Param> params);

  // A statement without arguments or result over the text protocol.
  util::Status Run(std::string_view sql);
  util::Status Ping();
  util::Status Commit();
  util::Status Rollback();

  // Whether the server counts the connection inside a transaction, as its
  // last answer said.
  bool InTransaction() const;

  // Set once an error left the connection unusable; it is then discarded.
  bool broken() const { return broken_; }
  void MarkBroken() { broken_ = true; }
  // True when the server has closed its end (restart, KILL, wait_timeout),
  // seen without sending anything.
  bool PeerClosed() const;
  std::chrono::steady_clock::time_point opened_at() const { return opened_at_; }

 private:
  struct CachedStatement {
    std::unique_ptr<Statement> statement;
    uint64_t last_use = 0;
  };
  // Lets a cache hit look up the SQL text without copying it.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  Connection(MYSQL* mysql, bool parse_time);
  util::Status Configure(const DsnConfig& cfg);
  util::Status SetCharset(const DsnConfig& cfg);
  util::Status SetSessionVariables(const DsnConfig& cfg);
  void EvictLeastRecentlyUsed();
  // Records whether `err` broke the connection and passes it on.
  util::Error Note(util::Error err);

  MYSQL* mysql_;
  bool parse_time_;
  bool broken_ = false;
  std::chrono::steady_clock::time_point opened_at_;
  std::unordered_map<std::string, CachedStatement, TextHash, std::equal_to<>>
      statements_;
  uint64_t use_counter_ = 0;
};

}  // namespace database
