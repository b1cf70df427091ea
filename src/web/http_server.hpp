#pragma once

#include <chrono>
#include <memory>

#include "runtime/result.hpp"

namespace kw::web {

/// One HTTP server on ":port" (IPv4 and IPv6) serving the router: 5 s to receive a request header,
/// no other time limit, graceful shutdown.
class HttpServer {
 public:
  static constexpr std::chrono::seconds kReadHeaderTimeout{5};

  explicit HttpServer(int port);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /// Binds and listens synchronously, so a port that cannot be bound is reported here.
  Status Listen();
  /// Accepts and serves in the background until Shutdown; logs "http server end" when it stops.
  void Serve();
  /// Stops listening at once, closes idle connections and waits for running requests until
  /// `deadline` has passed. Blocks the caller; never call it from the event loop.
  Status Shutdown(std::chrono::milliseconds deadline);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace kw::web
