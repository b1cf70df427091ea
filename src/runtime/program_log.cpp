#include "runtime/program_log.hpp"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <cstring>
#include <ctime>
#include <mutex>

namespace kw::runtime {
namespace {

constexpr std::string_view kPrefix = "[Kestrelwatch] ";

/// "[Kestrelwatch] 2024/01/31 14:05:09 file.cpp:123: message\n"
class ProgramLogFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    dest.append(kPrefix.data(), kPrefix.data() + kPrefix.size());
    std::time_t secs = spdlog::log_clock::to_time_t(msg.time);
    if (secs != cached_second_) {
      std::tm local{};
      localtime_r(&secs, &local);
      cached_length_ = std::strftime(cached_, sizeof cached_, "%Y/%m/%d %H:%M:%S ", &local);
      cached_second_ = secs;
    }
    dest.append(cached_, cached_ + cached_length_);
    const char* file = msg.source.filename != nullptr ? msg.source.filename : "???";
    if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
    fmt::format_to(std::back_inserter(dest), "{}:{}: ", file, msg.source.line);
    dest.append(msg.payload.begin(), msg.payload.end());
    if (msg.payload.size() == 0 || msg.payload.data()[msg.payload.size() - 1] != '\n') dest.push_back('\n');
  }
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<ProgramLogFormatter>(); }

 private:
  std::time_t cached_second_ = -1;
  char cached_[32] = {};
  size_t cached_length_ = 0;
};

/// The program log's one sink; its destination is switched under the sink's lock.
class SwitchableSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  SwitchableSink() { set_formatter_(std::make_unique<ProgramLogFormatter>()); }

  void SetDestination(std::shared_ptr<LogWriter> writer) {
    std::lock_guard lock(mutex_);
    destination_ = std::move(writer);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // A line that cannot be written is lost; the caller goes on.
    (void)destination_->Write(std::string_view(line.data(), line.size()));
  }
  void flush_() override {}
  void set_formatter_(std::unique_ptr<spdlog::formatter> f) override { formatter_ = std::move(f); }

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
  Log().logger.log(spdlog::source_loc{file, line, ""}, spdlog::level::info, std::string_view(message));
}

}  // namespace kw::runtime
