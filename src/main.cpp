// Entry point: command line, program log, banner, then a service verb or a run.
#include <fmt/format.h>

#include <cstdio>
#include <iostream>

#include "host/banner.hpp"
#include "host/command_line.hpp"
#include "host/program.hpp"
#include "host/service.hpp"
#include "runtime/build_info.hpp"
#include "runtime/config.hpp"
#include "runtime/host_info.hpp"
#include "runtime/paths.hpp"
#include "runtime/program_log.hpp"
#include "runtime/rotating_log_writer.hpp"
#include "store/virt_link.hpp"
#include "web/engine.hpp"

namespace {

constexpr int kOptionErrorStatus = 2;
// Fatal start-up failures and failed verbs end with a failure status that scripts can see.
constexpr int kFailureStatus = 1;
constexpr const char* kDefaultServiceName = "Kestrelwatch_Service";
constexpr long long kDefaultHttpPort = 10008;

/// Everything that owns event-loop resources lives in here, so it is gone before the loop stops.
int Main(int argc, char** argv) {
  using namespace kw;
  // Made before anything else, as the HTTP engine's output; this also creates the log directory.
  (void)runtime::GetLogWriter();
  runtime::RaiseOpenFileLimit();

  const std::string program_name = argc > 0 ? argv[0] : "kestrelwatch";
  auto command_line = host::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (command_line.outcome == host::CommandLine::Outcome::kHelp) {
    std::cerr << host::UsageText(program_name);
    return 0;
  }
  if (command_line.outcome == host::CommandLine::Outcome::kError) {
    std::cerr << command_line.error << "\n" << host::UsageText(program_name);
    return kOptionErrorStatus;
  }
  runtime::FlagVarConfFile = command_line.config;

  KW_LOGF("git commit code:{}", runtime::kGitCommitCode);
  KW_LOGF("build date:{}", runtime::kBuildDateTime);
  runtime::BuildVersion = fmt::format("{}.{}", runtime::BuildVersion, runtime::kGitCommitCode);
  runtime::BuildDateTime = runtime::kBuildDateTime;

  auto conf = runtime::Conf();
  host::ServiceConfig service_config;
  service_config.Name = conf->String("service", "name", kDefaultServiceName);
  service_config.DisplayName = conf->String("service", "display_name", kDefaultServiceName);
  service_config.Description = conf->String("service", "description", kDefaultServiceName);

  store::OpenVirtLink();

  const auto http_port = static_cast<int>(conf->Int("http", "port", kDefaultHttpPort));
  host::Program program(http_port);

  auto service = host::Service::New(program, service_config);
  if (!service) {
    KW_LOG(service.error().message);
    runtime::PauseExit(kFailureStatus);
  }

  if (std::string verb = host::ControlVerb(command_line); !verb.empty()) {
    std::fputs(host::Banner().c_str(), stdout);
    std::fflush(stdout);
    KW_LOG(service_config.Name, verb, "...");
    if (auto err = (*service)->Control(verb)) {
      KW_LOG(err->message);
      runtime::PauseExit(kFailureStatus);
    }
    KW_LOG(service_config.Name, verb, "ok");
    return 0;
  }

  std::fputs(host::Banner().c_str(), stdout);
  std::fflush(stdout);
  if (auto err = (*service)->Run()) {
    KW_LOG(err->message);
    runtime::PauseExit((*service)->FailureExitStatus());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = Main(argc, argv);
  kw::web::ShutdownEventLoop();
  return status;
}
