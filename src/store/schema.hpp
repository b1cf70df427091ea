#pragma once

#include <string>
#include <vector>

#include "store/database.hpp"

namespace kw::store {

struct ColumnSchema {
  std::string name;
  std::string type;  // the declared type, exactly as written into the table
};

/// A table with a table-level primary key on "id".
struct TableSchema {
  std::string name;
  std::vector<ColumnSchema> columns;
};

/// A table or column name of our own schema in double quotes (never input).
std::string QuoteIdentifier(const std::string& name);

/// Creates the table when it is missing, else adds the columns it lacks. Never alters or drops.
Status Migrate(Connection& conn, const TableSchema& table);

/// Creates an index when no index of that name exists.
Status EnsureIndex(Connection& conn, const std::string& table, const std::string& index, const std::string& column,
                   bool unique);

}  // namespace kw::store
