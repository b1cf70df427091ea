/*
 * Wraps one SQLite connection behind a mutex and a cache of prepared statements, and keeps the
 * process-wide handle. A Connection holds the database mutex for its whole lifetime. A Statement
 * built on a Connection takes a prepared statement from the cache and returns it when destroyed,
 * so each Statement must end before its Connection does. Init opens and publishes the handle,
 * SQLite() hands out shared copies of it, and Close drops the published copy.
 */
#include "store/database.hpp"

#include <sqlite3.h>

#include "runtime/paths.hpp"
#include "runtime/program_log.hpp"

namespace kw::store {

Result<std::shared_ptr<Database>> Database::Open(const std::string& path) {
  sqlite3* db = nullptr;
  // Serialized mode makes SQLite lock the handle internally as well. The busy timeout below makes
  // a locked file wait up to kBusyTimeoutMs before it fails with SQLITE_BUSY.
  int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // The first exchange: a file that cannot be read or created fails here, not later.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    // When the open failed without producing a handle, only the result code is left to describe.
    // sqlite3_close_v2 accepts a null handle.
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return Error{message};
  }
  return std::shared_ptr<Database>(new Database(db));
}

Database::~Database() {
  // Only cached statements are finalized here, because Release has already finalized each one-off
  // statement.
  for (auto& [sql, cached] : statements_) sqlite3_finalize(cached.stmt);
  sqlite3_close_v2(db_);
}

// The caller holds mutex_ through a Connection. An idle cached statement is marked busy and
// reused. If the text is cached but busy, for example during a second Statement on the same SQL, a
// one-off statement is prepared and entry is left as the caller set it, which is null in
// Statement. An unseen text is prepared as persistent and stored already marked busy.
sqlite3_stmt* Database::Acquire(std::string_view sql, CachedStatement*& entry, std::string& error) {
  auto found = statements_.find(sql);
  if (found != statements_.end() && !found->second.in_use) {
    found->second.in_use = true;
    entry = &found->second;
    return entry->stmt;
  }
  const bool cache = found == statements_.end();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), cache ? SQLITE_PREPARE_PERSISTENT : 0, &stmt,
                         nullptr) != SQLITE_OK) {
    error = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    return nullptr;
  }
  // Element references survive rehashing, so the entry can be handed out.
  if (cache) entry = &statements_.emplace(std::string(sql), CachedStatement{stmt, true}).first->second;
  return stmt;
}

void Database::Release(sqlite3_stmt* stmt, CachedStatement* entry) {
  // A null entry marks a one-off statement, which is not kept.
  if (entry == nullptr) {
    sqlite3_finalize(stmt);
    return;
  }
  // Reset rewinds the statement to before its first row and clear_bindings returns every parameter
  // to NULL, so the next user starts from a clean statement.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  entry->in_use = false;
}

Connection Database::Lock() { return Connection(*this); }

Status Connection::Exec(std::string_view sql) {
  char* message = nullptr;
  // The text is copied because sqlite3_exec needs NUL-terminated text and a view need not end in
  // one.
  if (sqlite3_exec(handle(), std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : "unknown error";
    sqlite3_free(message);
    return Fail(text);
  }
  return std::nullopt;
}

// The lock is held, so no other caller's statement can run between the caller's statement and this
// count.
long long Connection::Changes() const { return sqlite3_changes64(handle()); }

Statement::Statement(Connection& conn, std::string_view sql) : conn_(conn) {
  // On a prepare failure stmt_ stays null and the message waits in error_ until Step reports it.
  stmt_ = conn.database_.Acquire(sql, cache_entry_, error_);
}

Statement::~Statement() {
  if (stmt_ != nullptr) conn_.database_.Release(stmt_, cache_entry_);
}

Statement& Statement::Bind(std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before Step. The parameter
  // number advances even without a statement, which keeps later binds in a chain aligned.
  if (stmt_ != nullptr)
    sqlite3_bind_text(stmt_, next_param_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  ++next_param_;
  return *this;
}

Statement& Statement::Bind(long long number) {
  if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, next_param_, number);
  ++next_param_;
  return *this;
}

Statement& Statement::Bind(bool flag) { return Bind(static_cast<long long>(flag ? 1 : 0)); }

Statement& Statement::Bind(std::optional<bool> flag) {
  if (flag) return Bind(*flag);
  if (stmt_ != nullptr) sqlite3_bind_null(stmt_, next_param_);
  ++next_param_;
  return *this;
}

Result<bool> Statement::Step() {
  if (stmt_ == nullptr) return Error{error_};
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Error{sqlite3_errmsg(conn_.handle())};
}

Status Statement::Run() {
  auto stepped = Step();
  if (!stepped) return stepped.error();
  return std::nullopt;
}

std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  // A NULL column reads as an empty string. The byte count is taken after the text call, so both
  // describe the same conversion.
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

// A NULL column reads as 0.
long long Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

namespace {
std::mutex handle_mutex;
std::shared_ptr<Database> handle;
}  // namespace

std::shared_ptr<Database> SQLite() {
  // The copy is taken under the lock, so a caller keeps the database open even if Close runs
  // meanwhile.
  std::lock_guard lock(handle_mutex);
  return handle;
}

Status Init() {
  const std::string path = runtime::DBFile();
  KW_LOG("db file -->", path);
  auto opened = Database::Open(path);
  if (!opened) return opened.error();
  std::lock_guard lock(handle_mutex);
  // A second Init replaces the handle, and the old database closes once its last holder lets go.
  handle = *opened;
  return std::nullopt;
}

void Close() {
  std::shared_ptr<Database> closing;
  {
    std::lock_guard lock(handle_mutex);
    closing.swap(handle);
  }
  // The file closes when the last user of the handle lets go.
}

}  // namespace kw::store
