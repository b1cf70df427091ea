#pragma once

#include <boost/describe/class.hpp>
#include <optional>
#include <string>
#include <vector>

#include "runtime/result.hpp"
#include "store/database.hpp"
#include "store/schema.hpp"

namespace kw::store {

/// A console user; the password is the MD5 digest in hex.
struct User {
  std::string ID;
  std::string Username;
  std::string Password;
  std::string Role;
  std::string Reserve1;
  std::string Reserve2;
};
BOOST_DESCRIBE_STRUCT(User, (), (ID, Username, Password, Role, Reserve1, Reserve2))

/// A registered desk whose agent reports window activity under Deskkey.
struct Desk {
  std::string Id;
  std::string Deskname;
  std::string Deskloc;
  std::string Username;
  std::string Userpwd;
  std::string Deskip;
  std::string Deskmac;
  std::string Deskdesc;
  std::string Deskkey;
  bool IsRecord = false;
  long long Savedays = 0;
};
BOOST_DESCRIBE_STRUCT(Desk, (),
                      (Id, Deskname, Deskloc, Username, Userpwd, Deskip, Deskmac, Deskdesc, Deskkey, IsRecord,
                       Savedays))

/// The device-control policy of the desk with the same Id; the four switches may be unset.
struct Control {
  std::string Id;
  std::optional<bool> Isusb;
  std::optional<bool> Isblue;
  std::optional<bool> Isscreen;
  std::optional<bool> Isprint;
  std::string Screendesc;
  bool Screenhostname = false;
  bool Screenusername = false;
  bool Screenmacaddr = false;
  std::string Printdesc;
  bool Printhostname = false;
  bool Printusername = false;
  bool Printmacaddr = false;
};
BOOST_DESCRIBE_STRUCT(Control, (),
                      (Id, Isusb, Isblue, Isscreen, Isprint, Screendesc, Screenhostname, Screenusername, Screenmacaddr,
                       Printdesc, Printhostname, Printusername, Printmacaddr))

const TableSchema& UserTable();
const TableSchema& DeskTable();
const TableSchema& ControlTable();

// Users. Look-ups by name take the smallest id when several match; lists are in database order.
Result<long long> CountUsersByName(Database& db, const std::string& username);
Result<std::optional<User>> FindUserByName(Database& db, const std::string& username);
Result<std::optional<User>> FindUserById(Database& db, const std::string& id);
Result<std::vector<User>> ListUsers(Database& db);
/// Inserts with a freshly generated ID (replacing any ID the caller set); returns the stored user.
Result<User> InsertUser(Database& db, User user);
/// Returns the number of users changed.
Result<long long> UpdateUserPassword(Database& db, const std::string& id, const std::string& password);
Result<long long> UpdateUserNameAndRole(Database& db, const std::string& id, const std::string& username,
                                        const std::string& role);
Result<long long> DeleteUser(Database& db, const std::string& id);

// Desks. Look-ups take the smallest Id when several match.
Result<std::optional<Desk>> FindDeskByKey(Database& db, const std::string& deskkey);
Result<std::optional<Desk>> FindDeskByName(Database& db, const std::string& deskname);
Result<std::vector<Desk>> ListDesks(Database& db);
Status InsertDesk(Database& db, const Desk& desk);
/// Rewrites every field but Id of the desk with that Id; returns the number changed.
Result<long long> UpdateDesk(Database& db, const Desk& desk);
Result<long long> DeleteDesk(Database& db, const std::string& id);

// Controls.
Result<std::optional<Control>> FindControlById(Database& db, const std::string& id);

}  // namespace kw::store
