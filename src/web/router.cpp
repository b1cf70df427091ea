/*
 * Routes every request. Handle tries the profiling routes first, then trailing-slash redirects;
 * after that, Dispatch runs CORS, the static root, the API group with its session and login steps
 * and the recordings mounts, and ends in 404. Any std::exception from Dispatch is reported and
 * turned into an empty 500. Finish turns the context into the message the server writes.
 */
#include "web/router.hpp"

#include <ctime>
#include <iostream>

#include "runtime/config.hpp"
#include "runtime/paths.hpp"
#include "runtime/time_text.hpp"
#include "web/account_handlers.hpp"
#include "web/profiling.hpp"
#include "web/request_session.hpp"
#include "web/session_setup.hpp"

namespace kw::web {
namespace {

constexpr const char* kApiGroup = "/api/v1";

/// The route table of the API group, all GET.
std::map<std::string, ApiRoute> ApiRoutes() {
  // Only modifypassword and restart need a login; the keys become full paths such as
  // "/api/v1/login".
  const std::pair<const char*, ApiRoute> table[] = {
      {"/login", {Login, false}},
      {"/userinfo", {UserInfo, false}},
      {"/logout", {Logout, false}},
      {"/defaultlogininfo", {DefaultLoginInfo, false}},
      {"/modifypassword", {ModifyPassword, true}},
      {"/restart", {Restart, true}},
  };
  std::map<std::string, ApiRoute> routes;
  for (const auto& [path, route] : table) routes.emplace(std::string(kApiGroup) + path, route);
  return routes;
}

std::optional<StaticMount> RecordingsMount(const char* prefix) {
  const std::string dir = runtime::Conf()->Value("base", "m3u8_dir_path");
  // An unset directory leaves the mount out; /record and /operation both serve the same directory.
  if (dir.empty()) return std::nullopt;
  return StaticMount(prefix, dir);
}

/// What went wrong, with the request, on standard error: the recovery step's report.
void ReportFailure(const RequestContext& ctx, const char* what) {
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d - %H:%M:%S", std::localtime(&now));
  std::string request = std::string(ctx.request.method_string()) + " " + std::string(ctx.request.target()) + " HTTP/" +
                        std::to_string(ctx.request.version() / 10) + "." + std::to_string(ctx.request.version() % 10);
  for (const auto& field : ctx.request) {
    // Credentials never reach the report.
    const bool secret = field.name() == http::field::cookie || field.name() == http::field::authorization;
    request += "\r\n" + std::string(field.name_string()) + ": " + (secret ? "*" : std::string(field.value()));
  }
  std::cerr << "[Recovery] " << stamp << " panic recovered:\n" << request << "\n\n" << what << "\n" << std::flush;
}

}  // namespace

void NotFound(RequestContext& ctx) {
  ctx.Reply(http::status::not_found, "404 page not found", "text/plain; charset=utf-8");
}

Engine::Engine()
    : api_routes_(ApiRoutes()),
      cors_(CorsPolicyFromConfig()),
      root_mount_("/", runtime::JoinPath(runtime::DataDir(), "www")),
      record_mount_(RecordingsMount("/record")),
      operation_mount_(RecordingsMount("/operation")) {}

std::optional<std::string> Engine::TrailingSlashTarget(const std::string& path) const {
  // Adds or removes one trailing slash: "/api/v1/login/" gives "/api/v1/login", and "/debug/pprof"
  // gives "/debug/pprof/", the index.
  std::string other = path.ends_with("/") ? path.substr(0, path.size() - 1) : path + "/";
  if (api_routes_.count(other) != 0 || (other.rfind("/debug/pprof/", 0) == 0 && IsProfilingPath(other))) return other;
  return std::nullopt;
}

boost::asio::awaitable<http::message_generator> Engine::Handle(HttpRequest request, Peer peer) const {
  RequestContext ctx(std::move(request), std::move(peer));
  // Profiling bypasses CORS and every other step; other methods on these paths fall through to the
  // chain.
  if (IsProfilingPath(ctx.path) && AcceptsProfilingMethod(ctx)) {
    co_await ServeProfiling(ctx);
    co_return Finish(ctx);
  }
  if (ctx.request.method() == http::verb::get && ctx.path != "/") {
    // Redirects only when the toggled path is a route and the requested path is not; the 301 keeps
    // the query.
    if (auto target = TrailingSlashTarget(ctx.path); target && api_routes_.count(ctx.path) == 0) {
      const std::string location = ctx.WithQuery(*target);
      ctx.response.set(http::field::location, location);
      ctx.Reply(http::status::moved_permanently, "<a href=\"" + location + "\">Moved Permanently</a>.\n\n",
                "text/html; charset=utf-8");
      co_return Finish(ctx);
    }
  }
  try {
    Dispatch(ctx);
  } catch (const std::exception& e) {
    ReportFailure(ctx, e.what());
    // A fresh context built from a copy of the request drops whatever the failed handler put in
    // the reply, cookies included.
    RequestContext failed(HttpRequest(ctx.request), ctx.peer);
    failed.ReplyStatus(http::status::internal_server_error);
    co_return Finish(failed);
  }
  co_return Finish(ctx);
}

void Engine::Dispatch(RequestContext& ctx) const {
  // The order matters: CORS can answer first, and a root-mount hit answers before the API table is
  // looked at.
  if (!Cors(cors_, ctx)) return;
  if (root_mount_.Serve(ctx)) return;
  // A non-GET request to an API path falls through to the recordings mounts, and then to 404 when
  // they do not serve it.
  if (auto route = api_routes_.find(ctx.path); route != api_routes_.end() && ctx.request.method() == http::verb::get) {
    RunApiRoute(ctx, route->second);
    // Error rendering looks at what binding attached once the rest of the chain has run.
    Errors(ctx);
    return;
  }
  if (record_mount_ && record_mount_->Serve(ctx)) return;
  if (operation_mount_ && operation_mount_->Serve(ctx)) return;
  NotFound(ctx);
}

void Engine::RunApiRoute(RequestContext& ctx, const ApiRoute& route) const {
  // The session lives in this stack frame; ctx.session points at it only until the end of this
  // function.
  RequestSession session(Sessions(), "token", ctx);
  ctx.session = &session;
  // Every API reply carries the session cookie; writing it also loads the stored session before
  // any handler runs.
  session.WriteCookie();
  if (!route.needs_login || NeedLogin(ctx)) route.handler(ctx);
  // Saved only when written; a failed save leaves the reply as it is.
  (void)session.Save();
  ctx.session = nullptr;
}

http::message_generator Finish(RequestContext& ctx) {
  ctx.response.set(http::field::date, runtime::HttpDate(std::chrono::system_clock::now()));
  if (ctx.file_response) {
    auto& file = *ctx.file_response;
    // Headers gathered on the string response, such as CORS headers and cookies, carry over to the
    // file reply.
    for (const auto& field : ctx.response) file.insert(field.name_string(), field.value());
    file.result(ctx.response.result());
    file.keep_alive(ctx.request.keep_alive());
    file.prepare_payload();
    return http::message_generator(std::move(file));
  }
  // A HEAD for a file already carries the file's length.
  const bool head = ctx.request.method() == http::verb::head;
  // For HEAD, prepare_payload counts the body before it is cleared, so a HEAD that gets 404 says
  // Content-Length 18 and sends no body.
  if (!(head && ctx.response.has_content_length())) ctx.response.prepare_payload();
  if (head) ctx.response.body().clear();
  return http::message_generator(std::move(ctx.response));
}

}  // namespace kw::web
