/*
 * HTTP handlers for the console's own account. Each form is read from the query through ctx.Bind,
 * and a false result ends the handler with no reply of its own here. Users are looked up in
 * SQLite, where a closed database or failed look-up counts as an unknown user. Login stores "uid"
 * and "uname" in the request session; UserInfo and ModifyPassword read them back, and Logout
 * destroys the session.
 */
#include "web/account_handlers.hpp"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/describe/class.hpp>

#include "runtime/config.hpp"
#include "runtime/digest.hpp"
#include "runtime/program_log.hpp"
#include "store/records.hpp"
#include "web/api_handler.hpp"
#include "web/request_session.hpp"

namespace kw::web {

struct LoginForm {
  std::string Username;
  std::string Password;
};
BOOST_DESCRIBE_STRUCT(LoginForm, (), (Username, Password))
template <>
struct FormFields<LoginForm> {
  // One tag per member in declaration order; both are required, so an empty value is a validation
  // failure.
  static constexpr std::array tags{FieldTag{"username", true}, FieldTag{"password", true}};
};

struct PasswordForm {
  std::string OldPassword;
  std::string NewPassword;
};
BOOST_DESCRIBE_STRUCT(PasswordForm, (), (OldPassword, NewPassword))
template <>
struct FormFields<PasswordForm> {
  static constexpr std::array tags{FieldTag{"oldpassword", true}, FieldTag{"newpassword", true}};
};

namespace {

constexpr const char* kWrongLogin = "用户名或密码错误";
constexpr const char* kWrongOldPassword = "原密码不正确";

using UserLookUp = Result<std::optional<store::User>> (*)(store::Database&, const std::string&);

/// A look-up that fails counts as no such user.
std::optional<store::User> FindUser(UserLookUp look_up, const std::string& key) {
  auto db = store::SQLite();
  if (!db) return std::nullopt;
  auto user = look_up(*db, key);
  return user ? *user : std::nullopt;
}

void ReplyText(RequestContext& ctx, http::status status, const char* text, JsonStyle style = JsonStyle::kCompact) {
  ctx.ReplyJson(status, nlohmann::json(text), style);
}

}  // namespace

void Login(RequestContext& ctx) {
  LoginForm form;
  if (!ctx.Bind(form)) return;
  auto user = FindUser(store::FindUserByName, form.Username);
  // The submitted password is compared with the stored text itself, ignoring letter case; no
  // hashing happens here.
  if (!user || !boost::iequals(user->Password, form.Password)) {
    ReplyText(ctx, http::status::unauthorized, kWrongLogin);
    return;
  }
  auto& session = ctx.Session();
  session.Set("uid", user->ID);
  session.Set("uname", user->Username);
  // The token handed back is the session's ID.
  ctx.ReplyJson(http::status::ok, nlohmann::json{{"token", session.ID()}}, JsonStyle::kIndented);
}

void UserInfo(RequestContext& ctx) {
  auto& session = ctx.Session();
  nlohmann::json uid = session.Get("uid");
  // Not logged in still answers 200, with a JSON null body.
  if (uid.is_null()) {
    ctx.ReplyJson(http::status::ok, nlohmann::json(nullptr), JsonStyle::kIndented);
    return;
  }
  ctx.ReplyJson(http::status::ok, nlohmann::json{{"id", uid}, {"name", session.Get("uname")}}, JsonStyle::kIndented);
}

void Logout(RequestContext& ctx) {
  ctx.Session().Destroy();
  ReplyText(ctx, http::status::ok, "OK", JsonStyle::kIndented);
}

void DefaultLoginInfo(RequestContext& ctx) {
  auto conf = runtime::Conf();
  // The username defaults to "admin", but the password has no default, so without a setting
  // nothing is shown.
  const std::string username = conf->String("http", "default_username", "admin");
  const std::string password = conf->Value("http", "default_password");
  std::string shown;
  // The default password is handed out only while the default account still has it.
  if (auto user = FindUser(store::FindUserByName, username);
      user && !password.empty() && runtime::MD5(password) == user->Password) {
    shown = password;
  }
  ctx.ReplyJson(http::status::ok, nlohmann::json{{"password", shown}, {"username", username}}, JsonStyle::kCompact);
}

void ModifyPassword(RequestContext& ctx) {
  PasswordForm form;
  if (!ctx.Bind(form)) return;
  auto& session = ctx.Session();
  nlohmann::json uid = session.Get("uid");
  // A uid that is missing or not a string becomes an empty look-up key.
  auto user = FindUser(store::FindUserById, uid.is_string() ? uid.get<std::string>() : std::string());
  if (!user || !boost::iequals(user->Password, form.OldPassword)) {
    ReplyText(ctx, http::status::bad_request, kWrongOldPassword);
    return;
  }
  auto db = store::SQLite();
  // A closed database is turned into a failed result so both failures share the reply below; zero
  // updated rows counts as failure too.
  auto updated = db ? store::UpdateUserPassword(*db, user->ID, form.NewPassword) : Result<long long>(Error{"closed"});
  if (!updated || *updated == 0) {
    // A password that was not stored must not be reported as changed.
    ReplyText(ctx, http::status::internal_server_error, "Inner Error");
    return;
  }
  // The session gets a new ID after the change; if renewal yields nothing, the current ID is
  // returned as the token.
  auto renewed = session.RenewID();
  ctx.ReplyJson(http::status::ok, nlohmann::json{{"token", renewed ? *renewed : session.ID()}}, JsonStyle::kIndented);
}

void Restart(RequestContext& ctx) {
  KW_LOG("Restart...");
  ReplyText(ctx, http::status::ok, "OK");
  // Offered without waiting: dropped unless the restart loop is waiting for it. The loop stops this
  // server gracefully, so this reply is still sent.
  API().RestartChan.TryOffer();
}

}  // namespace kw::web
