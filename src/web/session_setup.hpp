#pragma once

#include "store/session_store.hpp"

namespace kw::web {

/// The process's session store, made by Init: table "t_sessions", the configured key, cookie path
/// "/", HTTP-only, lifetime [http] token_timeout; expired rows are removed every 15 seconds.
store::SessionStore& Sessions();

}  // namespace kw::web
