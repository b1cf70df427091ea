// The service adapter on a host whose service manager is systemd: a unit file per service,
// systemctl for the verbs, sd_notify for the start-up and stop handshake.
#include <signal.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "host/command_runner.hpp"
#include "host/service.hpp"

namespace kw::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kStopPoll = 50ms;
constexpr auto kDefaultStopTimeout = 20s;
constexpr auto kStopGrace = 100ms;

// Decided once, when the process starts: systemd gives its services these variables.
const bool kUnderServiceManager = std::getenv("NOTIFY_SOCKET") != nullptr || std::getenv("INVOCATION_ID") != nullptr;

fs::path UnitDirectory() {
  const char* dir = std::getenv("KESTRELWATCH_UNIT_DIR");
  return dir != nullptr && *dir != '\0' ? fs::path(dir) : fs::path("/etc/systemd/system");
}

fs::path UnitFile(const ServiceConfig& config) { return UnitDirectory() / (config.Name + ".service"); }

/// One word of ExecStart as systemd reads it: quoted when needed, "%" and "$" doubled.
std::string UnitWord(const std::string& word) {
  std::string escaped;
  bool quote = word.empty();
  for (char c : word) {
    if (c == '%' || c == '$') escaped += c;
    if (c == '"' || c == '\\') escaped += '\\';
    if (c == ' ' || c == '\t' || c == '\'' || c == '"' || c == ';') quote = true;
    escaped += c;
  }
  return quote ? "\"" + escaped + "\"" : escaped;
}

std::string JoinWords(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

Status Systemctl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"systemctl"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto ran = RunCommand(argv);
  if (!ran) return ran.error();
  if (ran->exit_status != 0) {
    std::string text = ran->output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return Fail("systemctl " + JoinWords(args) + ": exit status " + std::to_string(ran->exit_status) +
                (text.empty() ? "" : ": " + text));
  }
  return std::nullopt;
}

/// A systemd time span such as "1min 30s", "90s" or "500ms"; nothing for anything else.
std::optional<std::chrono::milliseconds> ParseTimeSpan(std::string text) {
  static const std::pair<const char*, long long> kUnits[] = {
      {"min", 60000}, {"ms", 1}, {"us", 0}, {"h", 3600000}, {"s", 1000}};
  long long total = 0;
  bool any = false;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    size_t digits = i;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    if (digits == i) return std::nullopt;
    long long number = std::stoll(text.substr(i, digits - i));
    size_t unit_end = digits;
    while (unit_end < text.size() && std::isalpha(static_cast<unsigned char>(text[unit_end]))) ++unit_end;
    std::string unit = text.substr(digits, unit_end - digits);
    bool known = unit.empty();
    long long factor = 1000;  // a bare number is seconds
    for (const auto& [name, ms] : kUnits) {
      if (unit == name) {
        known = true;
        factor = ms;
      }
    }
    if (!known) return std::nullopt;
    total += number * factor;
    any = true;
    i = unit_end;
  }
  if (!any) return std::nullopt;
  return std::chrono::milliseconds(total);
}

/// systemd's DefaultTimeoutStopSec, or 20 s when it cannot be read.
std::chrono::milliseconds StopTimeout() {
  auto ran = RunCommand({"systemctl", "show", "--property=DefaultTimeoutStopUSec", "--value"});
  if (ran && ran->exit_status == 0) {
    std::string text = ran->output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (auto span = ParseTimeSpan(text)) return *span;
  }
  return kDefaultStopTimeout;
}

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

bool Service::Interactive() { return !kUnderServiceManager; }

int Service::FailureExitStatus() {
  std::lock_guard lock(mutex_);
  return failure_exit_status_;
}

Status Service::Install() {
  const fs::path unit = UnitFile(config_);
  std::error_code ec;
  if (fs::exists(unit, ec)) return Fail("service " + config_.Name + " already exists");
  const std::string executable = config_.Executable.empty() ? fs::read_symlink("/proc/self/exe", ec).string()
                                                            : fs::absolute(config_.Executable).string();
  std::vector<std::string> exec{UnitWord(executable)};
  for (const auto& arg : config_.Arguments) exec.push_back(UnitWord(arg));

  std::string text = "[Unit]\nDescription=" + config_.Description + "\n";
  if (!config_.Dependencies.empty()) {
    text += "After=" + JoinWords(config_.Dependencies) + "\nRequires=" + JoinWords(config_.Dependencies) + "\n";
  }
  // Restarted after a failure one second later; more than three failures within a minute stop the
  // restarts, and a minute without failure starts the count afresh.
  text += "StartLimitIntervalSec=60\nStartLimitBurst=3\n\n[Service]\nType=notify\nExecStart=" + JoinWords(exec) +
          "\nRestart=on-failure\nRestartSec=1\n";
  if (!config_.UserName.empty()) text += "User=" + config_.UserName + "\n";
  text += "\n[Install]\nWantedBy=multi-user.target\n";

  fs::create_directories(unit.parent_path(), ec);
  {
    std::ofstream out(unit, std::ios::trunc);
    out << text;
    if (!out) return Fail("write " + unit.string() + ": cannot write the unit file");
  }
  if (auto err = Systemctl({"daemon-reload"})) return err;
  if (auto err = Systemctl({"enable", config_.Name})) {
    fs::remove(unit, ec);
    (void)Systemctl({"daemon-reload"});
    return err;
  }
  return std::nullopt;
}

Status Service::Uninstall() {
  const fs::path unit = UnitFile(config_);
  std::error_code ec;
  if (!fs::exists(unit, ec)) return Fail("service " + config_.Name + " is not installed");
  if (auto err = Systemctl({"disable", config_.Name})) return err;
  if (!fs::remove(unit, ec)) return Fail("remove " + unit.string() + ": " + ec.message());
  return Systemctl({"daemon-reload"});
}

Status Service::Start() { return Systemctl({"start", config_.Name}); }

Status Service::Stop() {
  if (auto err = Systemctl({"stop", "--no-block", config_.Name})) return err;
  const auto deadline = std::chrono::steady_clock::now() + StopTimeout() + kStopGrace;
  while (std::chrono::steady_clock::now() < deadline) {
    auto state = RunCommand({"systemctl", "is-active", config_.Name});
    if (!state) return state.error();
    if (state->output.rfind("inactive", 0) == 0 || state->output.rfind("failed", 0) == 0) return std::nullopt;
    std::this_thread::sleep_for(kStopPoll);
  }
  // A service that does not stop in time is reported as stopped, as the service manager will end it.
  return std::nullopt;
}

Status Service::Run() {
  {
    std::lock_guard lock(mutex_);
    last_error_.reset();
    failure_exit_status_ = 1;
  }
  // Signals are blocked before Start so that no task the program starts receives them.
  StopSignals signals;
  if (!kUnderServiceManager) {
    if (auto err = program_.Start(*this)) return err;
    signals.Wait();
    return program_.Stop(*this);
  }

  if (auto err = program_.Start(*this)) {
    std::lock_guard lock(mutex_);
    last_error_ = err;
    return err;
  }
  sd_notify(0, "READY=1");
  signals.Wait();
  sd_notify(0, "STOPPING=1");
  if (auto err = program_.Stop(*this)) {
    std::lock_guard lock(mutex_);
    last_error_ = err;
    failure_exit_status_ = 2;
    return err;
  }
  return std::nullopt;
}

}  // namespace kw::host
