#include "host/program.hpp"

#include <fmt/format.h>

#include <thread>

#include "runtime/config.hpp"
#include "runtime/host_info.hpp"
#include "runtime/paths.hpp"
#include "runtime/program_log.hpp"
#include "runtime/rotating_log_writer.hpp"
#include "store/database.hpp"
#include "store/models.hpp"
#include "web/api_handler.hpp"
#include "web/engine.hpp"
#include "web/http_server.hpp"

namespace kw::host {

namespace {
constexpr std::chrono::seconds kShutdownGrace{5};
}

Program::Program(int http_port) : httpPort_(http_port) {}

Program::~Program() = default;

Status Program::Start(Service&) {
  KW_LOG("********** START **********");
  if (runtime::IsPortInUse(httpPort_)) return Fail(fmt::format("HTTP port[{}] In Use", httpPort_));
  if (auto err = store::InitModels()) return err;
  if (auto err = web::Init()) return err;
  {
    std::lock_guard lock(http_mutex_);
    if (auto err = StartHTTP()) return err;
  }
  KW_LOG("log files -->", runtime::LogDir());
  runtime::SetLogDestination(runtime::GetLogWriter());
  // The loop lives as long as the program object; Stop does not end it.
  if (!restartLoop_.joinable()) restartLoop_ = std::jthread([this](std::stop_token stop) { RestartLoop(stop); });
  return std::nullopt;
}

Status Program::Stop(Service&) {
  {
    std::lock_guard lock(http_mutex_);
    (void)StopHTTP();
  }
  store::Close();
  runtime::CloseLogWriter();
  KW_LOG("********** STOP **********");
  return std::nullopt;
}

Status Program::StartHTTP() {
  auto server = std::make_unique<web::HttpServer>(httpPort_);
  KW_LOG("http server start -->", fmt::format("http://{}:{}", runtime::LocalIP(), httpPort_));
  if (auto err = server->Listen()) {
    KW_LOG("start http server error", err->message);
    return err;
  }
  server->Serve();
  httpServer_ = std::move(server);
  return std::nullopt;
}

Status Program::StopHTTP() {
  if (!httpServer_) return Fail("HTTP Server Not Found");
  return httpServer_->Shutdown(kShutdownGrace);
}

void Program::RestartLoop(std::stop_token stop) {
  while (web::API().RestartChan.Receive(stop)) {
    std::lock_guard lock(http_mutex_);
    (void)StopHTTP();
    runtime::ReloadConf();
    // A failure is logged by StartHTTP; the next restart request tries again.
    (void)StartHTTP();
  }
}

}  // namespace kw::host
