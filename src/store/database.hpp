#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace kw::store {

class Connection;

/// The one SQLite connection of the process; statements run one after another under its lock.
class Database {
 public:
  static constexpr int kBusyTimeoutMs = 5000;

  /// Opens read-write (created when missing) in serialized mode and touches the file once.
  static Result<std::shared_ptr<Database>> Open(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  /// Exclusive use of the connection for the guard's lifetime.
  Connection Lock();

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::mutex mutex_;
  friend class Connection;
};

/// The connection while its lock is held.
class Connection {
 public:
  Connection(Database& database) : lock_(database.mutex_), db_(database.db_) {}  // NOLINT
  sqlite3* handle() const { return db_; }
  /// Runs SQL without parameters (schema statements only).
  Status Exec(std::string_view sql);
  /// Rows changed by the latest statement.
  long long Changes() const;

 private:
  std::unique_lock<std::mutex> lock_;
  sqlite3* db_;
};

/// A prepared statement; values are always bound, never spliced into the SQL.
class Statement {
 public:
  Statement(Connection& conn, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  /// Binds the next parameter.
  Statement& Bind(std::string_view text);
  // Without these a string literal would bind as a bool (pointer to bool beats the view conversion).
  Statement& Bind(const char* text) { return Bind(std::string_view(text)); }
  Statement& Bind(const std::string& text) { return Bind(std::string_view(text)); }
  Statement& Bind(long long number);
  Statement& Bind(bool flag);
  Statement& Bind(std::optional<bool> flag);

  /// Advances to the next row: true when there is one. Errors include preparation errors.
  Result<bool> Step();
  /// Runs a statement that returns no rows.
  Status Run();

  std::string Text(int column) const;
  long long Int(int column) const;
  bool IsNull(int column) const;

 private:
  Connection& conn_;
  sqlite3_stmt* stmt_ = nullptr;
  int next_param_ = 1;
  std::string error_;
};

/// The process-wide handle; null before Init and after Close.
std::shared_ptr<Database> SQLite();
/// Opens DBFile() as the process-wide handle, logging "db file --> <path>".
Status Init();
/// Closes the process-wide handle; a second call does nothing.
void Close();

}  // namespace kw::store
