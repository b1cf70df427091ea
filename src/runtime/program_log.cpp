#include "runtime/program_log.hpp"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <cstring>
#include <ctime>
#include <mutex>

namespace kw::runtime {
namespace {

constexpr std::string_view kPrefix = "[Kestrelwatch] ";

/// "[Kestrelwatch] 2024/01/31 14:05:09 file.cpp:123: message\n", built by the calling thread so that
/// the program log's lock covers only the write.
std::string FormatLine(const char* file, int line, std::string_view message) {
  thread_local std::time_t cached_second = -1;
  thread_local char cached[32];
  thread_local size_t cached_length = 0;
  std::time_t now = std::time(nullptr);
  if (now != cached_second) {
    std::tm local{};
    localtime_r(&now, &local);
    cached_length = std::strftime(cached, sizeof cached, "%Y/%m/%d %H:%M:%S ", &local);
    cached_second = now;
  }
  if (file == nullptr) file = "???";
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  std::string out;
  out.reserve(kPrefix.size() + cached_length + std::strlen(file) + 16 + message.size());
  out.append(kPrefix).append(cached, cached_length);
  fmt::format_to(std::back_inserter(out), "{}:{}: ", file, line);
  out.append(message);
  if (message.empty() || message.back() != '\n') out += '\n';
  return out;
}

/// The program log's one sink: it writes whole lines, and its destination is switched under its lock.
class SwitchableSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  void SetDestination(std::shared_ptr<LogWriter> writer) {
    std::lock_guard lock(mutex_);
    destination_ = std::move(writer);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // A line that cannot be written is lost; the caller goes on.
    (void)destination_->Write(std::string_view(msg.payload.data(), msg.payload.size()));
  }
  void flush_() override {}

 private:
  std::shared_ptr<LogWriter> destination_ = StandardErrorWriter();
};

struct ProgramLog {
  std::shared_ptr<SwitchableSink> sink = std::make_shared<SwitchableSink>();
  spdlog::logger logger{"program", sink};
  ProgramLog() { logger.set_level(spdlog::level::info); }
};

ProgramLog& Log() {
  // Never destroyed: tasks may still log while the process exits.
  static auto* log = new ProgramLog();
  return *log;
}

}  // namespace

void SetLogDestination(std::shared_ptr<LogWriter> writer) { Log().sink->SetDestination(std::move(writer)); }

void EmitLogLine(const char* file, int line, std::string message) {
  const std::string formatted = FormatLine(file, line, message);
  Log().logger.log(spdlog::source_loc{file, line, ""}, spdlog::level::info, std::string_view(formatted));
}

}  // namespace kw::runtime
