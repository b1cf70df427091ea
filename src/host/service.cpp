/*
 * Creates the service adapter and routes a verb to its platform operation, wrapping any failure
 * with the verb and the service's name.
 */
#include "host/service.hpp"

#include <fmt/format.h>

namespace kw::host {

Result<std::unique_ptr<Service>> Service::New(ServiceProgram& program, ServiceConfig config) {
  // Only the name is checked here; every other field may be empty.
  if (config.Name.empty()) return Error{"Config.Name field is required."};
  return std::unique_ptr<Service>(new Service(program, std::move(config)));
}

std::string Service::String() const { return config_.DisplayName.empty() ? config_.Name : config_.DisplayName; }

Status Service::Control(const std::string& verb) {
  Status err;
  if (verb == "start") {
    err = Start();
  } else if (verb == "stop") {
    err = Stop();
  } else if (verb == "restart") {
    err = Restart();
  } else if (verb == "install") {
    err = Install();
  } else if (verb == "uninstall") {
    err = Uninstall();
  } else {
    err = Error{"Unknown action " + verb};
  }
  if (!err) return std::nullopt;
  return Fail(fmt::format("Failed to {} {}: {}", verb, String(), err->message));
}

Status Service::Restart() {
  // A failed stop returns at once, so Start never runs while the service may still be up.
  if (auto err = Stop()) return err;
  return Start();
}

}  // namespace kw::host
