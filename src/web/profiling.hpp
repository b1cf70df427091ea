#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>

#include "web/request_context.hpp"

namespace kw::web {

/// The runtime-profiling routes under /debug/pprof: they run outside every middleware and answer
/// peers on the loopback address only.
bool IsProfilingPath(const std::string& path);
/// GET for every profiling route; POST as well for the symbol route.
bool AcceptsProfilingMethod(const RequestContext& ctx);
/// Answers a profiling request; a CPU profile waits without holding up other requests.
boost::asio::awaitable<void> ServeProfiling(RequestContext& ctx);

}  // namespace kw::web
