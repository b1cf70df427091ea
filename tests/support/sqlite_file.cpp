/*
 * Opens an SQLite file directly, the way a separate tool would, with a 5-second busy timeout.
 * Query returns every row of the first statement as text, and Exec runs a script of statements;
 * both throw std::runtime_error carrying SQLite's message on failure.
 */
#include "support/sqlite_file.hpp"

#include <sqlite3.h>

#include <stdexcept>

namespace kw::test {

SqliteFile::SqliteFile(const std::string& path) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
  // Up to 5 s of retries on a database locked by the running server, instead of failing at once
  // with a busy error.
  sqlite3_busy_timeout(db_, 5000);
}

SqliteFile::~SqliteFile() { sqlite3_close(db_); }

std::vector<std::vector<std::string>> SqliteFile::Query(const std::string& sql) const {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in sql is prepared; any text after it is not run.
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db_));
  }
  std::vector<std::vector<std::string>> rows;
  // Rows are collected until step returns anything other than a row.
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      // Non-text values come back in SQLite's text form, and a null column becomes "NULL".
      row.emplace_back(text == nullptr ? "NULL" : reinterpret_cast<const char*>(text));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rows;
}

void SqliteFile::Exec(const std::string& sql) const {
  char* message = nullptr;
  // sqlite3_exec runs every semicolon-separated statement in order and stops at the first error.
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : "error";
    sqlite3_free(message);
    throw std::runtime_error(text);
  }
}

}  // namespace kw::test
