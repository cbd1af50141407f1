#include "database/result_reader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/mysql_error.h"

namespace database {
namespace {

// Releases the client-side copy of a stored result on every exit path.
class StoredResult {
 public:
  explicit StoredResult(MYSQL_STMT* stmt) : stmt_(stmt) {}
  StoredResult(const StoredResult&) = delete;
  StoredResult& operator=(const StoredResult&) = delete;
  ~StoredResult() {
    // The client library frees a stored result only while its cursor is on
    // a row; once the last row is fetched it keeps every row until the
    // statement runs again, so each cached statement held its largest
    // result. Back on the first row, the free really frees. (Seeking in an
    // empty result would leave the statement waiting for rows that never
    // come.)
    if (mysql_stmt_num_rows(stmt_) > 0) mysql_stmt_data_seek(stmt_, 0);
    mysql_stmt_free_result(stmt_);
  }

 private:
  MYSQL_STMT* stmt_;
};

ColumnKind KindOf(enum_field_types type) {
  switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return ColumnKind::kInteger;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      return ColumnKind::kDouble;
    case MYSQL_TYPE_DATE:
      return ColumnKind::kDate;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
      return ColumnKind::kDateTime;
    default:
      return ColumnKind::kText;
  }
}

struct ColumnBuffer {
  int64_t integer = 0;
  double real = 0;
  MYSQL_TIME time{};
  // A slice of the result's one text arena.
  char* text = nullptr;
  unsigned long capacity = 0;
  unsigned long length = 0;
  my_bool is_null = 0;
  my_bool truncated = 0;
};

// Room for a text column's longest value: max_length is known because the
// statement updates it on store; the truncation path in ReadText covers
// anything it misses.
unsigned long TextCapacity(const MYSQL_FIELD& field) {
  return std::max<unsigned long>(field.max_length, 1);
}

void Bind(const MYSQL_FIELD& field, ColumnKind kind, MYSQL_BIND& bind,
          ColumnBuffer& buffer, char*& text_arena) {
  bind.is_null = &buffer.is_null;
  bind.length = &buffer.length;
  bind.error = &buffer.truncated;
  switch (kind) {
    case ColumnKind::kInteger:
      bind.buffer_type = MYSQL_TYPE_LONGLONG;
      bind.buffer = &buffer.integer;
      bind.is_unsigned = (field.flags & UNSIGNED_FLAG) != 0;
      break;
    case ColumnKind::kDouble:
      bind.buffer_type = MYSQL_TYPE_DOUBLE;
      bind.buffer = &buffer.real;
      break;
    case ColumnKind::kDate:
    case ColumnKind::kDateTime:
      bind.buffer_type = field.type;
      bind.buffer = &buffer.time;
      break;
    case ColumnKind::kText:
      buffer.text = text_arena;
      buffer.capacity = TextCapacity(field);
      text_arena += buffer.capacity;
      bind.buffer_type = MYSQL_TYPE_STRING;
      bind.buffer = buffer.text;
      bind.buffer_length = buffer.capacity;
      break;
  }
}

util::Result<std::string> ReadText(MYSQL_STMT* stmt, unsigned index,
                                   const ColumnBuffer& buffer) {
  if (buffer.length <= buffer.capacity) {
    return std::string(buffer.text, buffer.length);
  }
  std::string full(buffer.length, '\0');
  unsigned long length = 0;
  MYSQL_BIND bind{};
  bind.buffer_type = MYSQL_TYPE_STRING;
  bind.buffer = full.data();
  bind.buffer_length = full.size();
  bind.length = &length;
  if (mysql_stmt_fetch_column(stmt, &bind, index, 0) != 0) {
    return util::Unexpected(StatementError(stmt));
  }
  full.resize(std::min<unsigned long>(length, full.size()));
  return full;
}

util::Result<Row::Cell> ReadCell(MYSQL_STMT* stmt, unsigned index,
                                 const MYSQL_BIND& bind, ColumnKind kind,
                                 const ColumnBuffer& buffer) {
  if (buffer.is_null) return Row::Cell();
  switch (kind) {
    case ColumnKind::kInteger:
      if (bind.is_unsigned) return Row::Cell(uint64_t(buffer.integer));
      return Row::Cell(buffer.integer);
    case ColumnKind::kDouble:
      return Row::Cell(buffer.real);
    case ColumnKind::kDate:
    case ColumnKind::kDateTime: {
      const MYSQL_TIME& t = buffer.time;
      return Row::Cell(util::CivilTime{int(t.year), int(t.month), int(t.day),
                                       int(t.hour), int(t.minute),
                                       int(t.second), int(t.second_part)});
    }
    case ColumnKind::kText:
      break;
  }
  util::Result<std::string> text = ReadText(stmt, index, buffer);
  if (!text) return util::Unexpected(text.error());
  return Row::Cell(std::move(*text));
}

}  // namespace

util::Result<Rows> ReadRows(MYSQL_STMT* stmt, bool parse_time) {
  unsigned count = mysql_stmt_field_count(stmt);
  if (count == 0) return Rows();
  if (mysql_stmt_store_result(stmt) != 0) {
    return util::Unexpected(StatementError(stmt));
  }
  StoredResult stored(stmt);

  // The statement's own column descriptions, with the lengths of the result
  // just stored. A copy (mysql_stmt_result_metadata) costs an allocation per
  // name, and one taken before the store has no lengths, which sent every
  // text value through ReadText's second fetch.
  const MYSQL_FIELD* fields = mariadb_stmt_fetch_fields(stmt);
  auto shape = std::make_shared<ResultShape>();
  shape->parse_time = parse_time;
  shape->columns.reserve(count);
  std::vector<MYSQL_BIND> binds(count);
  std::vector<ColumnBuffer> buffers(count);
  size_t text_size = 0;
  for (unsigned i = 0; i < count; ++i) {
    ColumnKind kind = KindOf(fields[i].type);
    shape->columns.push_back(Column{fields[i].name, kind, fields[i].decimals});
    if (kind == ColumnKind::kText) text_size += TextCapacity(fields[i]);
  }
  std::vector<char> text_arena(text_size);
  char* next_text = text_arena.data();
  for (unsigned i = 0; i < count; ++i) {
    Bind(fields[i], shape->columns[i].kind, binds[i], buffers[i], next_text);
  }
  if (mysql_stmt_bind_result(stmt, binds.data()) != 0) {
    return util::Unexpected(StatementError(stmt));
  }

  std::vector<Row> rows;
  rows.reserve(mysql_stmt_num_rows(stmt));
  while (true) {
    int status = mysql_stmt_fetch(stmt);
    if (status == MYSQL_NO_DATA) break;
    if (status != 0 && status != MYSQL_DATA_TRUNCATED) {
      return util::Unexpected(StatementError(stmt));
    }
    std::vector<Row::Cell> cells;
    cells.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      util::Result<Row::Cell> cell =
          ReadCell(stmt, i, binds[i], shape->columns[i].kind, buffers[i]);
      if (!cell) return util::Unexpected(cell.error());
      cells.push_back(std::move(*cell));
    }
    rows.emplace_back(shape, std::move(cells));
  }
  return Rows(std::move(rows));
}

util::Status DiscardRows(MYSQL_STMT* stmt) {
  if (mysql_stmt_field_count(stmt) == 0) return {};
  if (mysql_stmt_store_result(stmt) != 0) {
    return util::Unexpected(StatementError(stmt));
  }
  mysql_stmt_free_result(stmt);
  return {};
}

}  // namespace database
