#include "web/engine.hpp"

#include <boost/beast/http/message.hpp>

#include <mutex>

#include "activity/listener.hpp"
#include "web/event_loop.hpp"
#include "web/request_handler.hpp"
#include "web/session_setup.hpp"

namespace kw::web {
namespace {

std::once_flag router_once;
RequestHandler* router = nullptr;

boost::asio::awaitable<http::message_generator> NotFound(HttpRequest request, Peer) {
  http::response<http::string_body> response{http::status::not_found, request.version()};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = "404 page not found";
  response.keep_alive(request.keep_alive());
  response.prepare_payload();
  co_return response;
}

}  // namespace

Status Init() {
  std::call_once(router_once, [] {
    // The activity channel lives as long as the process; HTTP restarts never touch it.
    activity::StartListener(EventLoop());
    (void)Sessions();
    router = new RequestHandler(NotFound);
  });
  return std::nullopt;
}

const RequestHandler& Router() {
  // Init runs on the start path before any server exists.
  return *router;
}

}  // namespace kw::web
