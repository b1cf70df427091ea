#pragma once

#include <string>
#include <vector>

#include "web/request_context.hpp"

namespace kw::web {

/// Who may call from a browser on another origin: [http] cors_origins, comma-separated; "*" admits all.
struct CorsPolicy {
  std::vector<std::string> origins;
  bool any = false;
};
CorsPolicy CorsPolicyFromConfig();

/// The CORS step: false when it answered (403 for a refused origin, 200 for a preflight).
bool Cors(const CorsPolicy& policy, RequestContext& ctx);

/// The error-rendering step, run after the rest of the chain: turns the first binding error into
/// status 400 with "<field> <rule>" (words from [localize]) or "Inner Error".
void Errors(RequestContext& ctx);

/// The login guard: false (and 401 "Unauthorized") unless the session holds "uid".
bool NeedLogin(RequestContext& ctx);

}  // namespace kw::web
