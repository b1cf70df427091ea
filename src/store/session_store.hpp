#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "store/database.hpp"
#include "store/schema.hpp"
#include "store/session_codec.hpp"

namespace kw::store {

/// Attributes of the session cookie.
struct CookieOptions {
  std::string Path = "/";
  std::string Domain;
  int MaxAge = 2592000;  // seconds; 0: no age given; negative: delete now
  bool Secure = false;
  bool HttpOnly = false;
};

struct SessionStoreOptions {
  std::string TableName;  // "t_sessions" when empty
  bool SkipCreateTable = false;
};

/// One request's view of a session.
struct StoredSession {
  std::string ID;
  nlohmann::json Values = nlohmann::json::object();
  CookieOptions Options;
  bool IsNew = true;
  std::string Name;      // the cookie name
  bool has_row = false;  // a live row was loaded, or saved, during this request
};

/// Server-side sessions in an SQLite table, their values signed with a key.
class SessionStore {
 public:
  using DatabaseSource = std::function<std::shared_ptr<Database>()>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  static constexpr std::chrono::seconds kCleanupInterval{15};

  /// Creates or migrates the table (unless skipped) and removes expired rows once.
  SessionStore(DatabaseSource database, SessionStoreOptions options, std::string hash_key,
               Clock clock = std::chrono::system_clock::now);
  ~SessionStore();

  /// The session named by the cookie (loaded when a live row decodes), or a new one.
  StoredSession New(const std::optional<std::string>& cookie_value, const std::string& name);
  /// Writes the values (or removes the row when there are none or the age is negative).
  Status Save(StoredSession& session);
  /// Gives the session a new identifier and moves its row to it.
  Status RenewID(StoredSession& session);
  /// Removes every row that has expired.
  void Cleanup();
  /// Runs Cleanup every `interval` on a task of its own until the store is destroyed.
  void StartCleanupTimer(std::chrono::milliseconds interval = kCleanupInterval);

  void MaxAge(int seconds);
  void MaxLength(size_t length);
  void Options(CookieOptions options);
  CookieOptions SessionOpts() const;
  const std::string& table() const { return table_; }

 private:
  SessionCodec CodecSnapshot() const;

  DatabaseSource database_;
  std::string table_;
  Clock clock_;
  mutable std::mutex mutex_;  // guards codec_ and options_
  SessionCodec codec_;
  CookieOptions options_;

  std::mutex timer_mutex_;
  std::condition_variable timer_cv_;
  bool stopping_ = false;
  std::thread timer_;
};

/// The session table's schema under a given name.
TableSchema SessionTable(const std::string& name);

}  // namespace kw::store
