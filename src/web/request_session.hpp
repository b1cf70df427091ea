#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "store/session_store.hpp"

namespace kw::web {

struct RequestContext;

/// The session of one request, reached by the cookie "token": values change in memory and are
/// saved after the handler when they were written.
class RequestSession {
 public:
  RequestSession(store::SessionStore& store, std::string cookie_name, RequestContext& ctx);

  nlohmann::json Get(const std::string& key);
  void Set(const std::string& key, nlohmann::json value);
  void Delete(const std::string& key);
  void Clear();
  void AddFlash(nlohmann::json value, const std::string& key = "_flash");
  std::vector<nlohmann::json> Flashes(const std::string& key = "_flash");
  void Options(const store::CookieOptions& options);
  Status Save();
  Result<std::string> RenewID();
  std::string ID();
  /// Sets the cookie's age and writes the cookie at once.
  void SetMaxAge(int seconds);
  /// Ends the session: a cookie that expires now, and no values.
  void Destroy();
  bool Written() const { return written_; }
  bool XHR() const;

  /// Adds a Set-Cookie header with the current identifier and options.
  void WriteCookie();

 private:
  store::StoredSession& Stored();

  store::SessionStore& store_;
  std::string name_;
  RequestContext& ctx_;
  std::optional<store::StoredSession> stored_;
  bool written_ = false;
};

/// "name=value; Path=..; Domain=..; Expires=..; Max-Age=..; HttpOnly; Secure" for the moment `now`.
std::string SetCookieValue(const std::string& name, const std::string& value, const store::CookieOptions& options,
                           std::chrono::system_clock::time_point now);

/// The first cookie of that name in a Cookie header, or nothing.
std::optional<std::string> FindCookie(std::string_view header, std::string_view name);

}  // namespace kw::web
