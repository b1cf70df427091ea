#include "web/session_setup.hpp"

#include <mutex>

#include "runtime/config.hpp"
#include "store/session_key.hpp"

namespace kw::web {
namespace {
constexpr long long kDefaultTokenTimeout = 604800;
}

store::SessionStore& Sessions() {
  // Made once and kept for the life of the process; restarts of the HTTP server reuse it.
  static store::SessionStore* sessions = [] {
    auto* made = new store::SessionStore(store::SQLite, store::SessionStoreOptions{"t_sessions", false},
                                         store::SessionKeyFromConfig());
    const auto timeout = static_cast<int>(runtime::Conf()->Int("http", "token_timeout", kDefaultTokenTimeout));
    store::CookieOptions options;  // path "/", no domain
    options.MaxAge = timeout;
    options.Secure = false;
    options.HttpOnly = true;
    made->Options(options);
    made->MaxAge(timeout);
    made->StartCleanupTimer();
    return made;
  }();
  return *sessions;
}

}  // namespace kw::web
