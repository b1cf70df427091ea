/*
 * Gives one request access to its session. The stored session is loaded from the store on first
 * use, keyed by the request's cookie, and all reads and writes act on that in-memory copy. Set,
 * Delete and Clear mark it written, and Save persists it only then. Cookie changes go straight
 * into the reply as Set-Cookie headers; the free functions build and parse cookie header text.
 */
#include "web/request_session.hpp"

#include <fmt/format.h>

#include <boost/algorithm/string/predicate.hpp>

#include "runtime/time_text.hpp"
#include "web/request_context.hpp"

namespace kw::web {

RequestSession::RequestSession(store::SessionStore& store, std::string cookie_name, RequestContext& ctx)
    : store_(store), name_(std::move(cookie_name)), ctx_(ctx) {}

store::StoredSession& RequestSession::Stored() {
  if (!stored_) {
    std::optional<std::string> cookie;
    if (auto header = ctx_.request.find(http::field::cookie); header != ctx_.request.end()) {
      cookie = FindCookie(header->value(), name_);
    }
    // The lookup happens once per request; with no matching cookie, nullopt goes to the store.
    stored_ = store_.New(cookie, name_);
  }
  return *stored_;
}

nlohmann::json RequestSession::Get(const std::string& key) {
  auto& values = Stored().Values;
  auto found = values.find(key);
  // A missing key gives JSON null.
  return found == values.end() ? nlohmann::json() : *found;
}

void RequestSession::Set(const std::string& key, nlohmann::json value) {
  Stored().Values[key] = std::move(value);
  written_ = true;
}

void RequestSession::Delete(const std::string& key) {
  Stored().Values.erase(key);
  written_ = true;
}

void RequestSession::Clear() {
  Stored().Values = nlohmann::json::object();
  written_ = true;
}

void RequestSession::AddFlash(nlohmann::json value, const std::string& key) {
  // Does not mark the session written, so Save persists the flash only if Set, Delete or Clear
  // also ran.
  auto& list = Stored().Values[key];
  if (!list.is_array()) list = nlohmann::json::array();
  list.push_back(std::move(value));
}

std::vector<nlohmann::json> RequestSession::Flashes(const std::string& key) {
  auto& values = Stored().Values;
  std::vector<nlohmann::json> flashes;
  if (auto found = values.find(key); found != values.end()) {
    if (found->is_array()) flashes.assign(found->begin(), found->end());
    // Reading removes the entry even when it is not an array; in that case the returned list is
    // empty.
    values.erase(found);
  }
  return flashes;
}

void RequestSession::Options(const store::CookieOptions& options) { Stored().Options = options; }

Status RequestSession::Save() {
  // With nothing written there is no store call. A failed save keeps written_ set, so a later Save
  // tries again.
  if (!written_) return std::nullopt;
  if (auto err = store_.Save(Stored())) return err;
  written_ = false;
  return std::nullopt;
}

Result<std::string> RequestSession::RenewID() {
  if (auto err = store_.RenewID(Stored())) return *err;
  // The new identifier reaches the client in a fresh Set-Cookie header.
  WriteCookie();
  return Stored().ID;
}

std::string RequestSession::ID() { return Stored().ID; }

void RequestSession::SetMaxAge(int seconds) {
  Stored().Options.MaxAge = seconds;
  WriteCookie();
}

void RequestSession::Destroy() {
  SetMaxAge(-1);
  Clear();
}

bool RequestSession::XHR() const {
  auto requested = ctx_.request.find("x-requested-with");
  if (requested != ctx_.request.end() && boost::iequals(requested->value(), "XMLHttpRequest")) return true;
  auto accept = ctx_.request.find(http::field::accept);
  // Accept "application/json" passes, but "application/json, text/plain" does not, because only
  // the end of the value is checked.
  return accept != ctx_.request.end() && boost::ends_with(accept->value(), "/json");
}

void RequestSession::WriteCookie() {
  auto& stored = Stored();
  ctx_.response.insert(http::field::set_cookie,
                       SetCookieValue(name_, stored.ID, stored.Options, std::chrono::system_clock::now()));
}

std::string SetCookieValue(const std::string& name, const std::string& value, const store::CookieOptions& options,
                           std::chrono::system_clock::time_point now) {
  std::string out = name + "=" + value;
  if (!options.Path.empty()) out += "; Path=" + options.Path;
  if (!options.Domain.empty()) out += "; Domain=" + options.Domain;
  // MaxAge 0 adds neither attribute, which leaves a browser-session cookie. MaxAge 3600 gives
  // Expires one hour after now and Max-Age=3600.
  if (options.MaxAge > 0) {
    out += "; Expires=" + runtime::HttpDate(now + std::chrono::seconds(options.MaxAge));
    out += fmt::format("; Max-Age={}", options.MaxAge);
  } else if (options.MaxAge < 0) {
    // Negative ages expire the cookie: a date one second after the epoch and Max-Age=0.
    out += "; Expires=" + runtime::HttpDate(std::chrono::system_clock::from_time_t(1));
    out += "; Max-Age=0";
  }
  if (options.HttpOnly) out += "; HttpOnly";
  if (options.Secure) out += "; Secure";
  return out;
}

std::optional<std::string> FindCookie(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    size_t end = header.find(';');
    std::string_view part = header.substr(0, end);
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    size_t eq = part.find('=');
    // Names compare exactly, case included, and a piece without "=" is skipped. Only spaces are
    // trimmed, not tabs.
    if (eq == std::string_view::npos || part.substr(0, eq) != name) continue;
    std::string_view value = part.substr(eq + 1);
    // One pair of surrounding quotes is removed: "a=1; token=\"xyz\"" with name "token" gives xyz.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace kw::web
