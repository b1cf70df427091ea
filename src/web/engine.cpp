#include "web/engine.hpp"

#include <mutex>

#include "activity/listener.hpp"
#include "web/event_loop.hpp"
#include "web/request_handler.hpp"
#include "web/router.hpp"
#include "web/session_setup.hpp"

namespace kw::web {
namespace {

std::once_flag router_once;
RequestHandler* router = nullptr;

}  // namespace

Status Init() {
  std::call_once(router_once, [] {
    // The activity channel lives as long as the process; HTTP restarts never touch it.
    activity::StartListener(EventLoop());
    (void)Sessions();
    // Built once and kept: every HTTP server of the process serves this engine.
    static const Engine* engine = new Engine();
    router = new RequestHandler(
        [](HttpRequest request, Peer peer) { return engine->Handle(std::move(request), std::move(peer)); });
  });
  return std::nullopt;
}

const RequestHandler& Router() {
  // Init runs on the start path before any server exists.
  return *router;
}

}  // namespace kw::web
