/*
 * Opens the store, brings the three tables up to their schemas, then seeds a default account when
 * [http] default_password is set and no user has the default name yet.
 */
#include "store/models.hpp"

#include "runtime/config.hpp"
#include "runtime/digest.hpp"
#include "store/records.hpp"

namespace kw::store {

Status InitModels() {
  if (auto err = Init()) return err;
  auto db = SQLite();
  {
    auto conn = db->Lock();
    // A failed migration leaves the server running with whatever tables exist.
    for (const auto* table : {&UserTable(), &DeskTable(), &ControlTable()}) (void)Migrate(conn, *table);
  }

  auto conf = runtime::Conf();
  const std::string username = conf->String("http", "default_username", "admin");
  const std::string password = conf->Value("http", "default_password");
  // With no configured password no account is created. A count that fails also skips creation.
  if (password.empty()) return std::nullopt;
  auto count = CountUsersByName(*db, username);
  if (!count || *count != 0) return std::nullopt;
  User user;
  user.Username = username;
  // Only the MD5 digest is stored, and InsertUser assigns the ID.
  user.Password = runtime::MD5(password);
  (void)InsertUser(*db, std::move(user));
  return std::nullopt;
}

}  // namespace kw::store
