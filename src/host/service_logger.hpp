#pragma once

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>

#include "runtime/result.hpp"

namespace kw::host {

class Service;

/// A logger offered to the program: the console (standard error) or the host's system log.
class ServiceLogger {
 public:
  virtual ~ServiceLogger() = default;
  virtual Status Error(const std::string& message) = 0;
  virtual Status Warning(const std::string& message) = 0;
  virtual Status Info(const std::string& message) = 0;

  template <class... Args>
  Status Errorf(fmt::format_string<Args...> format, Args&&... args) {
    return Error(fmt::format(format, std::forward<Args>(args)...));
  }
  template <class... Args>
  Status Warningf(fmt::format_string<Args...> format, Args&&... args) {
    return Warning(fmt::format(format, std::forward<Args>(args)...));
  }
  template <class... Args>
  Status Infof(fmt::format_string<Args...> format, Args&&... args) {
    return Info(fmt::format(format, std::forward<Args>(args)...));
  }
};

/// Receives the errors of failed system-log writes.
using LogErrorSink = std::function<void(const kw::Error&)>;

/// "E: ", "W: ", "I: " and the time of day, to standard error.
std::unique_ptr<ServiceLogger> ConsoleLogger();
/// The system journal, with the service's name as identifier.
Result<std::unique_ptr<ServiceLogger>> SystemLogger(const Service& service, LogErrorSink errors = nullptr);
/// The console logger in an interactive session, the system logger under the service manager.
Result<std::unique_ptr<ServiceLogger>> Logger(const Service& service, LogErrorSink errors = nullptr);

}  // namespace kw::host
