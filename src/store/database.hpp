#pragma once

#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

  // Statements are prepared once per SQL text and reused: preparing costs more than most of our
  // queries. A text whose statement is still running gets a statement of its own.
  struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  /// A statement for `sql`, or null with `error` set; `entry` is its cache entry, null for a
  /// statement of its own.
  sqlite3_stmt* Acquire(std::string_view sql, CachedStatement*& entry, std::string& error);
  void Release(sqlite3_stmt* stmt, CachedStatement* entry);

  sqlite3* db_;
  std::mutex mutex_;
  // Looked up by the caller's view of the text, without building a string for each query.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, CachedStatement, TextHash, std::equal_to<>> statements_;  // under mutex_
  friend class Connection;
  friend class Statement;
};

/// The connection while its lock is held.
class Connection {
 public:
  Connection(Database& database) : lock_(database.mutex_), database_(database) {}  // NOLINT
  sqlite3* handle() const { return database_.db_; }
  /// Runs SQL without parameters (schema statements only).
  Status Exec(std::string_view sql);
  /// Rows changed by the latest statement.
  long long Changes() const;

 private:
  std::unique_lock<std::mutex> lock_;
  Database& database_;
  friend class Statement;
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
  Database::CachedStatement* cache_entry_ = nullptr;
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
