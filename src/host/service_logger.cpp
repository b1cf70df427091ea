/*
 * Provides the two loggers a program can write to: one prints prefixed, time-stamped lines to
 * standard error, the other sends each message to the systemd journal with a priority and the
 * service's name as identifier. Logger picks between them by Service::Interactive, which was
 * decided once at process start.
 */
#include "host/service_logger.hpp"

#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "host/service.hpp"

namespace kw::host {
namespace {

class Console final : public ServiceLogger {
 public:
  Status Error(const std::string& message) override { return Write("E: ", message); }
  Status Warning(const std::string& message) override { return Write("W: ", message); }
  Status Info(const std::string& message) override { return Write("I: ", message); }

 private:
  static Status Write(const char* prefix, const std::string& message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    // The buffer holds "HH:MM:SS" and its terminator with room to spare, so strftime cannot come
    // up short.
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    std::string line = std::string(prefix) + clock + " " + message + "\n";
    // One write call per line keeps the line whole; a failed write comes back as the errno text.
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return Fail(std::strerror(errno));
    return std::nullopt;
  }
};

class Journal final : public ServiceLogger {
 public:
  Journal(std::string identifier, LogErrorSink errors)
      : identifier_(std::move(identifier)), errors_(std::move(errors)) {}
  Status Error(const std::string& message) override { return Send(LOG_ERR, message); }
  Status Warning(const std::string& message) override { return Send(LOG_WARNING, message); }
  Status Info(const std::string& message) override { return Send(LOG_INFO, message); }

 private:
  Status Send(int priority, const std::string& message) {
    int rc = sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%i", priority, "SYSLOG_IDENTIFIER=%s",
                             identifier_.c_str(), nullptr);
    // sd_journal_send returns a negated errno on failure, hence strerror(-rc) below.
    if (rc >= 0) return std::nullopt;
    kw::Error err{std::string("journal: ") + std::strerror(-rc)};
    // The sink is optional and sees the error first; the error is returned either way.
    if (errors_) errors_(err);
    return err;
  }
  std::string identifier_;
  LogErrorSink errors_;
};

}  // namespace

std::unique_ptr<ServiceLogger> ConsoleLogger() { return std::make_unique<Console>(); }

Result<std::unique_ptr<ServiceLogger>> SystemLogger(const Service& service, LogErrorSink errors) {
  return std::unique_ptr<ServiceLogger>(std::make_unique<Journal>(service.config().Name, std::move(errors)));
}

Result<std::unique_ptr<ServiceLogger>> Logger(const Service& service, LogErrorSink errors) {
  if (Service::Interactive()) return ConsoleLogger();
  return SystemLogger(service, std::move(errors));
}

}  // namespace kw::host
