// What the real binary stores in its SQLite file at start: schema, migration, default account.
#include <gtest/gtest.h>
#include <signal.h>

#include "runtime/digest.hpp"
#include "support/server_process.hpp"
#include "support/sqlite_file.hpp"

namespace kw::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

/// Starts the server with `config` (plus a free port), waits until it runs, and stops it.
void StartAndStop(const ServerDir& dir, const std::string& config) {
  // Extra lines follow the port line with no section header, so they fall within [http]. For
  // example, "default_password = secret" is read as an [http] setting.
  dir.WriteConfig("[http]\nport = " + std::to_string(FreePort()) + "\n" + config);
  ServerProcess server(dir, {});
  // The server must reach the end of start-up, where the schema and the default account are
  // already written.
  ASSERT_TRUE(server.WaitForOutput("log files -->")) << server.Stderr();
  server.Signal(SIGINT);
  ASSERT_EQ(server.Wait(), 0);
}

/// Name, declared type (SQLite reports its standard type names in capitals), not-null flag, key flag.
Rows Columns(const SqliteFile& db, const std::string& table) {
  // cid order is declaration order. lower() makes comparisons ignore the case SQLite reports, and
  // notnull is quoted because it is an SQLite keyword. The table name is pasted into the SQL text,
  // so callers pass fixed names.
  return db.Query("SELECT name, lower(type), \"notnull\", pk FROM pragma_table_info('" + table + "') ORDER BY cid");
}

std::string CreateStatement(const SqliteFile& db, const std::string& table) {
  // sqlite_master keeps each CREATE statement as it was written. An empty string means there is no
  // such table.
  auto rows = db.Query("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'");
  return rows.empty() ? std::string() : rows[0][0];
}

TEST(Store, EmptyDirectoryGetsTheFourTablesExactly) {
  ServerDir dir;
  StartAndStop(dir, "default_password = secret\n");
  SqliteFile db((dir.path() / "kestrelwatch.db").string());

  // In t_users only id is NOT NULL, and pk 1 marks it as the key.
  EXPECT_EQ(Columns(db, "t_users"), (Rows{{"id", "text", "1", "1"},
                                          {"username", "text", "0", "0"},
                                          {"password", "text", "0", "0"},
                                          {"role", "text", "0", "0"},
                                          {"reserve1", "text", "0", "0"},
                                          {"reserve2", "text", "0", "0"}}));
  // The id of t_desks is the key but has notnull 0, because its declaration carries no NOT NULL.
  EXPECT_EQ(Columns(db, "t_desks"), (Rows{{"id", "varchar(256)", "0", "1"},
                                          {"deskname", "varchar(128)", "0", "0"},
                                          {"deskloc", "varchar(128)", "0", "0"},
                                          {"username", "varchar(128)", "0", "0"},
                                          {"userpwd", "varchar(128)", "0", "0"},
                                          {"deskip", "varchar(128)", "0", "0"},
                                          {"deskmac", "varchar(128)", "0", "0"},
                                          {"deskdesc", "varchar(256)", "0", "0"},
                                          {"deskkey", "varchar(256)", "0", "0"},
                                          {"is_record", "bool", "0", "0"},
                                          {"savedays", "int", "0", "0"}}));
  EXPECT_EQ(Columns(db, "t_controls"), (Rows{{"id", "varchar(128)", "0", "1"},
                                             {"isusb", "bool", "0", "0"},
                                             {"isblue", "bool", "0", "0"},
                                             {"isscreen", "bool", "0", "0"},
                                             {"isprint", "bool", "0", "0"},
                                             {"screendesc", "varchar(128)", "0", "0"},
                                             {"screenhostname", "bool", "0", "0"},
                                             {"screenusername", "bool", "0", "0"},
                                             {"screenmacaddr", "bool", "0", "0"},
                                             {"printdesc", "varchar(128)", "0", "0"},
                                             {"printhostname", "bool", "0", "0"},
                                             {"printusername", "bool", "0", "0"},
                                             {"printmacaddr", "bool", "0", "0"}}));
  // Timestamps are declared datetime; the stale-session test in the web tests writes text into
  // expires_at.
  EXPECT_EQ(Columns(db, "t_sessions"), (Rows{{"id", "varchar(255)", "0", "1"},
                                             {"data", "text", "0", "0"},
                                             {"created_at", "datetime", "0", "0"},
                                             {"updated_at", "datetime", "0", "0"},
                                             {"expires_at", "datetime", "0", "0"}}));
  // The declared types as written, UNIQUE included, and the table-level key.
  EXPECT_EQ(CreateStatement(db, "t_users"),
            "CREATE TABLE \"t_users\" (\"id\" TEXT NOT NULL,\"username\" TEXT,\"password\" TEXT,\"role\" TEXT,"
            "\"reserve1\" TEXT,\"reserve2\" TEXT,PRIMARY KEY (\"id\"))");
  EXPECT_NE(CreateStatement(db, "t_desks").find("(\"id\" varchar(256) UNIQUE,\"deskname\" varchar(128),"),
            std::string::npos);
  // Only the opening of the statement is compared, which pins the UNIQUE on id and the first
  // column's type.
  EXPECT_NE(CreateStatement(db, "t_controls").find("(\"id\" varchar(128) UNIQUE,\"isusb\" bool,"), std::string::npos);
  EXPECT_EQ(CreateStatement(db, "t_sessions"),
            "CREATE TABLE \"t_sessions\" (\"id\" varchar(255),\"data\" text,\"created_at\" datetime,"
            "\"updated_at\" datetime,\"expires_at\" datetime,PRIMARY KEY (\"id\"))");
  // The session table's two named indexes besides its key.
  EXPECT_EQ(db.Query("SELECT name, \"unique\" FROM pragma_index_list('t_sessions') WHERE origin = 'c' ORDER BY name"),
            (Rows{{"idx_t_sessions_expires_at", "0"}, {"uix_t_sessions_id", "1"}}));
  // The expiry index covers expires_at alone.
  EXPECT_EQ(db.Query("SELECT name FROM pragma_index_info('idx_t_sessions_expires_at')"), (Rows{{"expires_at"}}));
  // Automatic indexes have NULL sql, so this counts only explicit indexes: the other three tables
  // must have none.
  EXPECT_EQ(db.Query("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name IN "
                     "('t_users','t_desks','t_controls') AND sql IS NOT NULL"),
            (Rows{{"0"}}));
}

// A second start must change neither the schema nor the user rows, so no second default account is
// inserted.
TEST(Store, SecondStartChangesNothing) {
  ServerDir dir;
  StartAndStop(dir, "default_password = secret\n");
  const std::string db_path = (dir.path() / "kestrelwatch.db").string();
  // Each SqliteFile is a temporary scoped to one expression, so no handle is kept across the next
  // start.
  const auto schema_before = SqliteFile(db_path).Query("SELECT type, name, sql FROM sqlite_master ORDER BY name");
  const auto users_before = SqliteFile(db_path).Query("SELECT * FROM t_users");
  StartAndStop(dir, "default_password = secret\n");
  EXPECT_EQ(SqliteFile(db_path).Query("SELECT type, name, sql FROM sqlite_master ORDER BY name"), schema_before);
  EXPECT_EQ(SqliteFile(db_path).Query("SELECT * FROM t_users"), users_before);
}

// This builds an older t_desks with no savedays column and an extra legacy column, then inserts
// one row.
TEST(Store, MissingColumnIsAddedAndRowsKept) {
  ServerDir dir;
  {
    SqliteFile db((dir.path() / "kestrelwatch.db").string());
    db.Exec(
        "CREATE TABLE \"t_desks\" (\"id\" varchar(256) UNIQUE,\"deskname\" varchar(128),\"deskloc\" varchar(128),"
        "\"username\" varchar(128),\"userpwd\" varchar(128),\"deskip\" varchar(128),\"deskmac\" varchar(128),"
        "\"deskdesc\" varchar(256),\"deskkey\" varchar(256),\"is_record\" bool,\"legacy\" text,"
        "PRIMARY KEY (\"id\"))");
    db.Exec("INSERT INTO t_desks (id, deskname, deskkey, is_record, legacy) VALUES ('d1', 'desk one', 'K1', 1, 'x')");
  }
  // An empty extra config leaves only the port.
  StartAndStop(dir, "");
  SqliteFile db((dir.path() / "kestrelwatch.db").string());
  // The existing row and the unknown legacy column survive. The added savedays column reads NULL
  // for the old row.
  EXPECT_EQ(db.Query("SELECT id, deskname, deskkey, is_record, legacy, savedays FROM t_desks"),
            (Rows{{"d1", "desk one", "K1", "1", "x", "NULL"}}));
  // The added column is declared with the same type a fresh table gets.
  EXPECT_EQ(db.Query("SELECT lower(type) FROM pragma_table_info('t_desks') WHERE name = 'savedays'"), (Rows{{"int"}}));
}

TEST(Store, DefaultAccount) {
  // Each case runs in its own directory. expected holds username, password, role and the length of
  // id.
  struct Case {
    const char* name;
    const char* config;
    const char* existing_password;  // an admin stored before the start, or null
    Rows expected;                  // username, password, role, length(id)
  } cases[] = {
      {"created with the digest", "default_password = s3cret\n", nullptr, {{"admin", runtime::MD5("s3cret"), "", "9"}}},
      {"named by the setting",
       "default_username = root\ndefault_password = pw\n",
       nullptr,
       {{"root", runtime::MD5("pw"), "", "9"}}},
      {"absent password", "", nullptr, {}},
      {"empty password", "default_password =\n", nullptr, {}},
      {"existing account untouched",
       "default_password = new\n",
       "0123456789abcdef0123456789abcdef",
       {{"admin", "0123456789abcdef0123456789abcdef", "ops", "8"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerDir dir;
    // This writes t_users with the exact schema the server creates, so the start only checks the
    // table and finds admin present.
    if (c.existing_password != nullptr) {
      SqliteFile db((dir.path() / "kestrelwatch.db").string());
      db.Exec(
          "CREATE TABLE \"t_users\" (\"id\" TEXT NOT NULL,\"username\" TEXT,\"password\" TEXT,\"role\" TEXT,"
          "\"reserve1\" TEXT,\"reserve2\" TEXT,PRIMARY KEY (\"id\"))");
      db.Exec(std::string("INSERT INTO t_users VALUES ('existing', 'admin', '") + c.existing_password +
              "', 'ops', '', '')");
    }
    StartAndStop(dir, c.config);
    SqliteFile db((dir.path() / "kestrelwatch.db").string());
    EXPECT_EQ(db.Query("SELECT username, password, role, length(id) FROM t_users"), c.expected);
  }
}

// A directory at the database path makes opening fail, and the start exits 1.
TEST(Store, UnopenableDatabaseFailsTheStart) {
  ServerDir dir;
  // A directory where the database file should be cannot be opened as a database.
  std::filesystem::create_directories(dir.path() / "kestrelwatch.db");
  dir.WriteConfig("[http]\nport = " + std::to_string(FreePort()) + "\n");
  ServerProcess server(dir, {});
  ASSERT_EQ(server.Wait(), 1);
  std::string err = server.Stderr();
  // The path is logged before the open is tried, so the failure can be traced to its file.
  EXPECT_NE(err.find("db file --> " + (dir.path() / "kestrelwatch.db").string()), std::string::npos) << err;
  // The SQLite error text reaches standard error.
  EXPECT_NE(err.find("unable to open database file"), std::string::npos) << err;
}

}  // namespace
}  // namespace kw::test
