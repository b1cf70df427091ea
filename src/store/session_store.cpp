/*
 * Keeps server-side sessions in a database table whose rows hold each session's encoded values
 * under its ID. New loads a row only while it has not expired and the codec decodes it; Save
 * updates or upserts the row, or deletes it when nothing should be kept; RenewID moves a row to a
 * fresh ID; Cleanup deletes expired rows, once at construction and optionally on a timer thread.
 * The database comes from a source function on every call, and a null result means closed. mutex_
 * guards codec_ and options_, and the codec is copied out under the lock so encoding and decoding
 * run without holding it.
 */
#include "store/session_store.hpp"

#include "runtime/time_text.hpp"
#include "store/schema.hpp"
#include "store/short_id.hpp"

namespace kw::store {

namespace {
// Used when SessionStoreOptions.TableName is empty.
constexpr const char* kDefaultTable = "t_sessions";

}  // namespace

TableSchema SessionTable(const std::string& name) {
  return TableSchema{name,
                     {{"id", "varchar(255)"},
                      {"data", "text"},
                      {"created_at", "datetime"},
                      {"updated_at", "datetime"},
                      {"expires_at", "datetime"}}};
}

SessionStore::SessionStore(DatabaseSource database, SessionStoreOptions options, std::string hash_key, Clock clock)
    : database_(std::move(database)),
      table_(options.TableName.empty() ? kDefaultTable : options.TableName),
      clock_(std::move(clock)),
      codec_(std::move(hash_key)) {
  // The unique index on id is what lets Save's ON CONFLICT("id") upsert work in SQLite.
  if (!options.SkipCreateTable) {
    if (auto db = database_()) {
      auto conn = db->Lock();
      // Errors of the table set-up are not reported; the store then fails per request.
      (void)Migrate(conn, SessionTable(table_));
      (void)EnsureIndex(conn, table_, "idx_" + table_ + "_expires_at", "expires_at", false);
      (void)EnsureIndex(conn, table_, "uix_" + table_ + "_id", "id", true);
    }
  }
  // Runs even with SkipCreateTable, so expired rows left from earlier runs go at start-up.
  Cleanup();
}

// stopping_ is set under timer_mutex_ so the timer's wait predicate sees it; without a started
// timer there is nothing to join.
SessionStore::~SessionStore() {
  {
    std::lock_guard lock(timer_mutex_);
    stopping_ = true;
  }
  timer_cv_.notify_all();
  if (timer_.joinable()) timer_.join();
}

SessionCodec SessionStore::CodecSnapshot() const {
  std::lock_guard lock(mutex_);
  return codec_;
}

// Updates both the cookie default that New copies and the codec's own age limit.
void SessionStore::MaxAge(int seconds) {
  std::lock_guard lock(mutex_);
  options_.MaxAge = seconds;
  codec_.SetMaxAge(seconds);
}

void SessionStore::MaxLength(size_t length) {
  std::lock_guard lock(mutex_);
  codec_.SetMaxLength(length);
}

void SessionStore::Options(CookieOptions options) {
  std::lock_guard lock(mutex_);
  options_ = std::move(options);
}

CookieOptions SessionStore::SessionOpts() const {
  std::lock_guard lock(mutex_);
  return options_;
}

StoredSession SessionStore::New(const std::optional<std::string>& cookie_value, const std::string& name) {
  StoredSession session;
  // Copies the cookie defaults and a codec whose age limit matches them, taken under one lock.
  SessionCodec codec = [&] {
    std::lock_guard lock(mutex_);
    session.Options = options_;
    codec_.SetMaxAge(options_.MaxAge);
    return codec_;
  }();
  session.Name = name;
  // No cookie: a fresh ID with IsNew true and has_row false, without touching the database.
  if (!cookie_value) {
    session.ID = NewShortId();
    return session;
  }
  // The cookie's ID is kept even when nothing loads, so a later Save writes under it.
  session.ID = *cookie_value;
  auto db = database_();
  if (!db) return session;
  const auto now = clock_();
  std::string data;
  {
    auto conn = db->Lock();
    Statement query(conn,
                    "SELECT \"data\" FROM " + QuoteIdentifier(table_) + " WHERE \"id\" = ? AND \"expires_at\" > ?");
    query.Bind(session.ID).Bind(runtime::LocalTimeWithZone(now));
    auto row = query.Step();
    // A failed look-up counts as no row.
    if (!row || !*row) return session;
    data = query.Text(0);
  }
  auto values = codec.Decode(name, data, now);
  // An undecodable row leaves the session new with empty values, but has_row false, so Save
  // inserts over it.
  if (!values) return session;
  session.Values = std::move(*values);
  session.IsNew = false;
  session.has_row = true;
  return session;
}

Status SessionStore::Save(StoredSession& session) {
  auto db = database_();
  if (!db) return Fail("sql: database is closed");
  // With MaxAge negative or no values, a row is deleted only if this request loaded or saved one;
  // otherwise nothing is written.
  if (session.Options.MaxAge < 0 || session.Values.empty()) {
    if (!session.has_row) return std::nullopt;
    auto conn = db->Lock();
    Statement remove(conn, "DELETE FROM " + QuoteIdentifier(table_) + " WHERE \"id\" = ?");
    remove.Bind(session.ID);
    if (auto err = remove.Run()) return err;
    session.has_row = false;
    return std::nullopt;
  }

  const auto now = clock_();
  auto encoded = CodecSnapshot().Encode(session.Name, session.Values, now);
  if (!encoded) return encoded.error();
  const std::string now_text = runtime::LocalTimeWithZone(now);
  // For example MaxAge 2592000 sets expires_at 30 days after now.
  const std::string expires_text = runtime::LocalTimeWithZone(now + std::chrono::seconds(session.Options.MaxAge));
  if (session.ID.empty()) session.ID = NewShortId();

  auto conn = db->Lock();
  if (session.has_row) {
    Statement update(conn, "UPDATE " + QuoteIdentifier(table_) +
                               " SET \"data\" = ?, \"updated_at\" = ?, \"expires_at\" = ? WHERE \"id\" = ?");
    update.Bind(*encoded).Bind(now_text).Bind(expires_text).Bind(session.ID);
    if (auto err = update.Run()) return err;
    // Zero changed rows means the row vanished (cleaned up or renamed) since loading, so the
    // insert below recreates it.
    if (conn.Changes() > 0) return std::nullopt;
  }
  // A row left under this identifier is stale (expired or unreadable): the new login replaces it.
  Statement insert(conn,
                   "INSERT INTO " + QuoteIdentifier(table_) +
                       " (\"id\", \"data\", \"created_at\", \"updated_at\", \"expires_at\") VALUES (?, ?, ?, ?, ?)"
                       " ON CONFLICT(\"id\") DO UPDATE SET \"data\" = excluded.\"data\","
                       " \"created_at\" = excluded.\"created_at\", \"updated_at\" = excluded.\"updated_at\","
                       " \"expires_at\" = excluded.\"expires_at\"");
  // A fresh row gets created_at and updated_at both set to now.
  insert.Bind(session.ID).Bind(*encoded).Bind(now_text).Bind(now_text).Bind(expires_text);
  if (auto err = insert.Run()) return err;
  session.has_row = true;
  return std::nullopt;
}

// Always reports success: a failed or row-less rename is ignored and the session still takes the
// fresh ID.
Status SessionStore::RenewID(StoredSession& session) {
  const std::string fresh = NewShortId();
  if (auto db = database_()) {
    auto conn = db->Lock();
    Statement rename(conn, "UPDATE " + QuoteIdentifier(table_) + " SET \"id\" = ? WHERE \"id\" = ?");
    rename.Bind(fresh).Bind(session.ID);
    (void)rename.Run();
  }
  session.ID = fresh;
  return std::nullopt;
}

void SessionStore::Cleanup() {
  auto db = database_();
  if (!db) return;
  auto conn = db->Lock();
  Statement remove(conn, "DELETE FROM " + QuoteIdentifier(table_) + " WHERE \"expires_at\" <= ?");
  remove.Bind(runtime::LocalTimeWithZone(clock_()));
  (void)remove.Run();
}

// The wait returns false on each timeout, which runs Cleanup; the lock is released during Cleanup
// so the destructor can set stopping_ meanwhile.
void SessionStore::StartCleanupTimer(std::chrono::milliseconds interval) {
  timer_ = std::thread([this, interval] {
    std::unique_lock lock(timer_mutex_);
    while (!timer_cv_.wait_for(lock, interval, [this] { return stopping_; })) {
      lock.unlock();
      Cleanup();
      lock.lock();
    }
  });
}

}  // namespace kw::store
