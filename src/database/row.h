#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "util/decimal.h"
#include "util/error.h"
#include "util/time.h"

namespace database {

enum class ColumnKind {
  kInteger,
  kDouble,
  kDate,
  kDateTime,
  kText,  // also DECIMAL (exact text), TIME, JSON, BLOB, ENUM, ...
};

struct Column {
  std::string name;
  ColumnKind kind = ColumnKind::kText;
  unsigned decimals = 0;  // fractional second digits of DATETIME(n)
};

// What every row of one result shares.
struct ResultShape {
  std::vector<Column> columns;
  // DATETIME/DATE values scan into util::Time only when the DSN asked for it.
  bool parse_time = false;
};

// One materialised result row.
class Row {
 public:
  // A DATE/DATETIME value is kept as the server's wall-clock fields; an
  // all-zero value is the server's zero date.
  using Cell = std::variant<std::monostate, int64_t, uint64_t, double,
                            std::string, util::CivilTime>;

  Row(std::shared_ptr<const ResultShape> shape, std::vector<Cell> cells);

  size_t size() const { return cells_.size(); }
  const std::string& column_name(size_t index) const {
    return shape_->columns[index].name;
  }
  bool IsNull(size_t index) const {
    return std::holds_alternative<std::monostate>(cells_[index]);
  }

  // Reads the columns, in order, into the targets: int64_t, int, bool,
  // double, std::string, util::Time, util::Decimal, or std::optional of
  // these for nullable columns. NULL into a plain target fails, naming the
  // column.
  template <typename... T>
  util::Status Scan(T&... targets) const {
    if (sizeof...(T) != cells_.size()) return CountMismatch(sizeof...(T));
    size_t index = 0;
    util::Status status;
    ((status = ScanColumn(index++, targets)) && ...);
    return status;
  }

 private:
  util::Status CountMismatch(size_t targets) const;
  util::Status ScanColumn(size_t index, int64_t& out) const;
  util::Status ScanColumn(size_t index, int& out) const;
  util::Status ScanColumn(size_t index, bool& out) const;
  util::Status ScanColumn(size_t index, double& out) const;
  util::Status ScanColumn(size_t index, std::string& out) const;
  util::Status ScanColumn(size_t index, util::Time& out) const;
  util::Status ScanColumn(size_t index, util::Decimal& out) const;
  template <typename T>
  util::Status ScanColumn(size_t index, std::optional<T>& out) const {
    if (IsNull(index)) {
      out.reset();
      return {};
    }
    T value{};
    util::Status status = ScanColumn(index, value);
    if (status) out = std::move(value);
    return status;
  }

  std::shared_ptr<const ResultShape> shape_;
  std::vector<Cell> cells_;
};

// All rows of one result, read in full before the statement returns.
class Rows {
 public:
  Rows() = default;
  explicit Rows(std::vector<Row> rows) : rows_(std::move(rows)) {}

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const Row& operator[](size_t index) const { return rows_[index]; }
  // Moves the first row out; the result must not be empty.
  Row TakeFirst() && { return std::move(rows_.front()); }
  std::vector<Row>::const_iterator begin() const { return rows_.begin(); }
  std::vector<Row>::const_iterator end() const { return rows_.end(); }

 private:
  std::vector<Row> rows_;
};

// One element per row, in order, each read by `scan`: either
// (const Row&) -> Result<T> or (const Row&, T&) -> Status. The first row
// that fails to scan fails the whole list.
template <typename T, typename Scan>
util::Result<std::vector<T>> ScanAll(const Rows& rows, Scan&& scan) {
  std::vector<T> items;
  items.reserve(rows.size());
  for (const Row& row : rows) {
    if constexpr (std::is_invocable_v<Scan&, const Row&, T&>) {
      if (util::Status scanned = scan(row, items.emplace_back()); !scanned) {
        return util::Unexpected(scanned.error());
      }
    } else {
      util::Result<T> item = scan(row);
      if (!item) return util::Unexpected(item.error());
      items.push_back(std::move(*item));
    }
  }
  return items;
}

}  // namespace database
