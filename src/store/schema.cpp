/*
 * Brings SQLite tables up to a declared schema. Migrate creates a missing table with all its
 * columns and a primary key on "id", or else reads the table's existing column names and adds each
 * one the schema lists but the table lacks. EnsureIndex creates a named index unless the catalogue
 * already holds one. Both consult sqlite_master through a Connection the caller has already
 * locked.
 */
#include "store/schema.hpp"

#include <set>

namespace kw::store {
namespace {

Result<bool> Exists(Connection& conn, const char* type, const std::string& name) {
  Statement query(conn, "SELECT count(*) FROM sqlite_master WHERE type = ? AND name = ?");
  query.Bind(type).Bind(name);
  auto row = query.Step();
  if (!row) return row.error();
  // count(*) always yields a row, and the flag is true only when the count is above zero.
  return *row && query.Int(0) > 0;
}

}  // namespace

std::string QuoteIdentifier(const std::string& name) { return "\"" + name + "\""; }

Status Migrate(Connection& conn, const TableSchema& table) {
  auto exists = Exists(conn, "table", table.name);
  if (!exists) return exists.error();
  // Table and column names come from the code's own schema, never from input.
  if (!*exists) {
    std::string sql = "CREATE TABLE " + QuoteIdentifier(table.name) + " (";
    for (const auto& column : table.columns) sql += QuoteIdentifier(column.name) + " " + column.type + ",";
    // Every schema must therefore have a column named "id".
    sql += "PRIMARY KEY (\"id\"))";
    return conn.Exec(sql);
  }
  std::set<std::string> present;
  {
    // The catalogue read must be finished before the table can be altered.
    Statement info(conn, "SELECT name FROM pragma_table_info(?)");
    info.Bind(table.name);
    for (;;) {
      auto row = info.Step();
      if (!row) return row.error();
      if (!*row) break;
      present.insert(info.Text(0));
    }
  }
  // A failed ALTER does not stop the loop: the remaining columns are still attempted, and only the
  // first error is returned.
  Status first_error;
  for (const auto& column : table.columns) {
    if (present.count(column.name) != 0) continue;
    auto err = conn.Exec("ALTER TABLE " + QuoteIdentifier(table.name) + " ADD COLUMN " + QuoteIdentifier(column.name) +
                         " " + column.type);
    if (err && !first_error) first_error = err;
  }
  return first_error;
}

Status EnsureIndex(Connection& conn, const std::string& table, const std::string& index, const std::string& column,
                   bool unique) {
  auto exists = Exists(conn, "index", index);
  if (!exists) return exists.error();
  // An existing index counts by name alone. Its table, column and uniqueness are not compared.
  if (*exists) return std::nullopt;
  return conn.Exec(std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + QuoteIdentifier(index) + " ON " +
                   QuoteIdentifier(table) + "(" + QuoteIdentifier(column) + ")");
}

}  // namespace kw::store
