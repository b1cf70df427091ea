#pragma once

#include "web/request_context.hpp"

namespace kw::web {

/// The console's own account: log in and out, who is logged in, the default login while it is in
/// force, password change, and a restart of the HTTP service.
void Login(RequestContext& ctx);
void UserInfo(RequestContext& ctx);
void Logout(RequestContext& ctx);
void DefaultLoginInfo(RequestContext& ctx);
void ModifyPassword(RequestContext& ctx);
void Restart(RequestContext& ctx);

}  // namespace kw::web
