#pragma once

#include <map>
#include <optional>
#include <string>

#include "web/middleware.hpp"
#include "web/request_context.hpp"
#include "web/static_mount.hpp"

namespace kw::web {

using Handler = void (*)(RequestContext&);

struct ApiRoute {
  Handler handler;
  bool needs_login;
};

/// The engine: profiling routes outside every middleware, then recovery, error rendering, CORS and
/// the static mount "/" before the API group's session step, login guard and handler; unmatched
/// requests go on to the recordings mounts and end in 404.
class Engine {
 public:
  Engine();
  /// Answers one request.
  boost::asio::awaitable<http::message_generator> Handle(HttpRequest request, Peer peer) const;

 private:
  /// The chain after recovery; exceptions propagate to the caller.
  void Dispatch(RequestContext& ctx) const;
  void RunApiRoute(RequestContext& ctx, const ApiRoute& route) const;
  /// A GET for a route's path with an extra or missing trailing "/".
  std::optional<std::string> TrailingSlashTarget(const std::string& path) const;

  std::map<std::string, ApiRoute> api_routes_;  // full paths under /api/v1
  CorsPolicy cors_;
  StaticMount root_mount_;
  std::optional<StaticMount> record_mount_;
  std::optional<StaticMount> operation_mount_;
};

/// The response to send for a finished context.
http::message_generator Finish(RequestContext& ctx);

/// Status 404 with "404 page not found" in plain text.
void NotFound(RequestContext& ctx);

}  // namespace kw::web
