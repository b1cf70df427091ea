#pragma once

#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "host/service.hpp"

namespace kw::web {
class HttpServer;
}

namespace kw::host {

/// The server as the service adapter sees it: Start brings everything up, Stop takes it down,
/// and the restart loop restarts the HTTP server on request.
class Program final : public ServiceProgram {
 public:
  explicit Program(int http_port);
  ~Program() override;

  Status Start(Service& service) override;
  Status Stop(Service& service) override;

  /// Builds and starts a new HTTP server on the fixed port.
  Status StartHTTP();
  /// Shuts the current HTTP server down with a 5 s grace period.
  Status StopHTTP();

  int httpPort() const { return httpPort_; }

 private:
  void RestartLoop(std::stop_token stop);

  const int httpPort_;
  std::mutex http_mutex_;  // the restart loop and Stop replace or stop httpServer_ one at a time
  std::unique_ptr<web::HttpServer> httpServer_;
  // Last, so it is stopped and joined before the members it uses are destroyed.
  std::jthread restartLoop_;
};

}  // namespace kw::host
