#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace kw::host {

/// How the service is known to the host's service manager.
struct ServiceConfig {
  std::string Name;
  std::string DisplayName;
  std::string Description;
  std::string UserName;
  std::vector<std::string> Arguments;
  std::string Executable;
  std::vector<std::string> Dependencies;
  std::string WorkingDirectory;
  std::string ChRoot;
  std::map<std::string, std::string> Option;
};

class Service;

/// What the service adapter starts and stops.
class ServiceProgram {
 public:
  virtual ~ServiceProgram() = default;
  /// Must return promptly; the program starts its own tasks.
  virtual Status Start(Service& service) = 0;
  virtual Status Stop(Service& service) = 0;
};

/// The adapter between the program and the host's service manager (or a console).
class Service {
 public:
  static Result<std::unique_ptr<Service>> New(ServiceProgram& program, ServiceConfig config);

  /// Performs "start", "stop", "restart", "install" or "uninstall"; failures come back as
  /// "Failed to <verb> <service>: <error>".
  Status Control(const std::string& verb);
  Status Install();
  Status Uninstall();
  Status Start();
  Status Stop();
  Status Restart();
  /// Runs the program until it is asked to stop: Start, wait, Stop.
  Status Run();

  /// The display name, or the name when there is none.
  std::string String() const;
  const ServiceConfig& config() const { return config_; }

  /// False when the host's service manager started the process (decided once, at process start).
  static bool Interactive();
  /// The exit status for a failed Run: 2 when the program's Stop failed under the service manager, else 1.
  int FailureExitStatus();

 private:
  Service(ServiceProgram& program, ServiceConfig config) : program_(program), config_(std::move(config)) {}

  ServiceProgram& program_;
  const ServiceConfig config_;
  std::mutex mutex_;
  Status last_error_;  // the program's last Start or Stop error under the service manager
  int failure_exit_status_ = 1;
};

}  // namespace kw::host
