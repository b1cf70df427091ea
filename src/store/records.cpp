/*
 * Defines the user, desk and control tables and the queries on them, built from the record
 * mappings. Each table's column names come from its described struct, paired by position with a
 * type list. Reads select the columns in ColumnList order so ReadFields can decode them by
 * position, and inserts bind every field in that same order. Every query takes the database lock
 * for its own duration only, so no two of these calls share a Connection.
 */
#include "store/records.hpp"

#include "store/record_mapping.hpp"
#include "store/short_id.hpp"

namespace kw::store {
namespace {

template <class T>
TableSchema MakeSchema(std::string name, std::initializer_list<const char*> types) {
  // Column names and types are paired by position, so the type list holds one entry per described
  // field in declaration order. For example, the User field ID becomes column "id" with type TEXT
  // NOT NULL.
  TableSchema table{std::move(name), {}};
  auto type = types.begin();
  for (const auto& column : Columns<T>()) table.columns.push_back({column, *type++});
  return table;
}

template <class T>
std::string SelectFrom(const TableSchema& table) {
  return "SELECT " + ColumnList<T>() + " FROM \"" + table.name + "\"";
}

/// The first row, in id order, whose `column` equals `value`.
template <class T>
Result<std::optional<T>> FindOne(Database& db, const TableSchema& table, const char* column, const std::string& value) {
  auto conn = db.Lock();
  // Only the column name is spliced into the SQL, and it comes from callers in this file. The
  // value is bound. Ordering by id and taking one row makes duplicates resolve to the smallest id.
  Statement query(conn, SelectFrom<T>(table) + " WHERE \"" + column + "\" = ? ORDER BY \"id\" LIMIT 1");
  query.Bind(value);
  auto row = query.Step();
  if (!row) return row.error();
  if (!*row) return std::optional<T>();
  return std::optional<T>(ReadFields<T>(query));
}

template <class T>
Result<std::vector<T>> ListAll(Database& db, const TableSchema& table) {
  auto conn = db.Lock();
  // Rows come back in rowid order.
  Statement query(conn, SelectFrom<T>(table) + " ORDER BY rowid");
  std::vector<T> records;
  for (;;) {
    auto row = query.Step();
    if (!row) return row.error();
    // An empty table yields an empty vector, not an error.
    if (!*row) return records;
    records.push_back(ReadFields<T>(query));
  }
}

template <class T>
Status InsertRow(Database& db, const TableSchema& table, const T& record) {
  std::string placeholders;
  // One placeholder per column. The table was built from the same described members that
  // BindFields walks, so the counts match.
  for (size_t i = 0; i < table.columns.size(); ++i) placeholders += i == 0 ? "?" : ",?";
  auto conn = db.Lock();
  Statement insert(conn, "INSERT INTO \"" + table.name + "\" (" + ColumnList<T>() + ") VALUES (" + placeholders + ")");
  BindFields(insert, record);
  return insert.Run();
}

/// Runs a changing statement with text parameters; returns the number of rows changed.
template <class... Texts>
Result<long long> Change(Database& db, const std::string& sql, const Texts&... values) {
  auto conn = db.Lock();
  Statement statement(conn, sql);
  (statement.Bind(values), ...);
  if (auto err = statement.Run()) return *err;
  // A statement that matches no row succeeds with a count of 0.
  return conn.Changes();
}

}  // namespace

const TableSchema& UserTable() {
  // The schema is built once, on the first call.
  static const TableSchema table =
      MakeSchema<User>("t_users", {"TEXT NOT NULL", "TEXT", "TEXT", "TEXT", "TEXT", "TEXT"});
  return table;
}

const TableSchema& DeskTable() {
  static const TableSchema table = MakeSchema<Desk>(
      "t_desks", {"varchar(256) UNIQUE", "varchar(128)", "varchar(128)", "varchar(128)", "varchar(128)", "varchar(128)",
                  "varchar(128)", "varchar(256)", "varchar(256)", "bool", "int"});
  return table;
}

const TableSchema& ControlTable() {
  static const TableSchema table =
      MakeSchema<Control>("t_controls", {"varchar(128) UNIQUE", "bool", "bool", "bool", "bool", "varchar(128)", "bool",
                                         "bool", "bool", "varchar(128)", "bool", "bool", "bool"});
  return table;
}

Result<long long> CountUsersByName(Database& db, const std::string& username) {
  auto conn = db.Lock();
  Statement query(conn, "SELECT count(*) FROM \"t_users\" WHERE \"username\" = ?");
  query.Bind(username);
  auto row = query.Step();
  if (!row) return row.error();
  return query.Int(0);
}

Result<std::optional<User>> FindUserByName(Database& db, const std::string& username) {
  return FindOne<User>(db, UserTable(), "username", username);
}

Result<std::optional<User>> FindUserById(Database& db, const std::string& id) {
  return FindOne<User>(db, UserTable(), "id", id);
}

Result<std::vector<User>> ListUsers(Database& db) { return ListAll<User>(db, UserTable()); }

// The ID is generated before the insert, so the returned user carries the identifier that was
// stored.
Result<User> InsertUser(Database& db, User user) {
  // Every inserted user gets a fresh identifier, whatever the caller set.
  user.ID = NewShortId();
  if (auto err = InsertRow(db, UserTable(), user)) return *err;
  return user;
}

Result<long long> UpdateUserPassword(Database& db, const std::string& id, const std::string& password) {
  return Change(db, "UPDATE \"t_users\" SET \"password\" = ? WHERE \"id\" = ?", password, id);
}

Result<long long> UpdateUserNameAndRole(Database& db, const std::string& id, const std::string& username,
                                        const std::string& role) {
  return Change(db, "UPDATE \"t_users\" SET \"username\" = ?, \"role\" = ? WHERE \"id\" = ?", username, role, id);
}

Result<long long> DeleteUser(Database& db, const std::string& id) {
  return Change(db, "DELETE FROM \"t_users\" WHERE \"id\" = ?", id);
}

Result<std::optional<Desk>> FindDeskByKey(Database& db, const std::string& deskkey) {
  return FindOne<Desk>(db, DeskTable(), "deskkey", deskkey);
}

Result<std::optional<Desk>> FindDeskByName(Database& db, const std::string& deskname) {
  return FindOne<Desk>(db, DeskTable(), "deskname", deskname);
}

Result<std::vector<Desk>> ListDesks(Database& db) { return ListAll<Desk>(db, DeskTable()); }

Status InsertDesk(Database& db, const Desk& desk) { return InsertRow(db, DeskTable(), desk); }

Result<long long> UpdateDesk(Database& db, const Desk& desk) {
  std::string assignments;
  // Column 0 is id, so the loop starts at 1 and builds "deskname" = ?, "deskloc" = ?, and so on
  // through "savedays" = ?, ten assignments in all.
  for (size_t i = 1; i < DeskTable().columns.size(); ++i) {
    assignments += (i == 1 ? "\"" : ", \"") + DeskTable().columns[i].name + "\" = ?";
  }
  auto conn = db.Lock();
  Statement update(conn, "UPDATE \"t_desks\" SET " + assignments + " WHERE \"id\" = ?");
  // Binds follow the column order of DeskTable from deskname to savedays. The Id is bound last for
  // the WHERE clause, which gives eleven parameters.
  update.Bind(desk.Deskname).Bind(desk.Deskloc).Bind(desk.Username).Bind(desk.Userpwd).Bind(desk.Deskip);
  update.Bind(desk.Deskmac).Bind(desk.Deskdesc).Bind(desk.Deskkey).Bind(desk.IsRecord).Bind(desk.Savedays);
  update.Bind(desk.Id);
  if (auto err = update.Run()) return *err;
  return conn.Changes();
}

Result<long long> DeleteDesk(Database& db, const std::string& id) {
  return Change(db, "DELETE FROM \"t_desks\" WHERE \"id\" = ?", id);
}

Result<std::optional<Control>> FindControlById(Database& db, const std::string& id) {
  return FindOne<Control>(db, ControlTable(), "id", id);
}

}  // namespace kw::store
