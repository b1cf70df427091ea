#pragma once

#include <string>
#include <vector>

struct sqlite3;

namespace kw::test {

/// Reads and writes a database file the way an outside tool would, to check what the server stored.
class SqliteFile {
 public:
  explicit SqliteFile(const std::string& path);
  ~SqliteFile();
  /// Every row of a query, each value as text ("NULL" for null).
  std::vector<std::vector<std::string>> Query(const std::string& sql) const;
  void Exec(const std::string& sql) const;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace kw::test
