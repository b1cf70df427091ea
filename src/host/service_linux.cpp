// The service adapter on Linux. Until the systemd mapping exists, the service-manager verbs report
// that they are unsupported; Run works in a console.
#include <signal.h>

#include "host/service.hpp"

namespace kw::host {
namespace {

constexpr const char* kUnsupported = "not supported on this host";

/// Blocks SIGINT and SIGTERM in this thread (and the threads it starts) and waits for one of them.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  void Wait() {
    int received = 0;
    sigwait(&set_, &received);
  }

 private:
  sigset_t set_{};
};

}  // namespace

Status Service::Install() { return Fail(kUnsupported); }
Status Service::Uninstall() { return Fail(kUnsupported); }
Status Service::Start() { return Fail(kUnsupported); }
Status Service::Stop() { return Fail(kUnsupported); }

Status Service::Run() {
  {
    std::lock_guard lock(mutex_);
    last_error_.reset();
  }
  // Signals are blocked before Start so that no task the program starts receives them.
  StopSignals signals;
  if (auto err = program_.Start(*this)) return err;
  signals.Wait();
  return program_.Stop(*this);
}

}  // namespace kw::host
