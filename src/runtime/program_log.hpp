#pragma once

#include <fmt/format.h>

#include <memory>
#include <string>

#include "runtime/log_writer.hpp"

namespace kw::runtime {

/// Sends every later line of the program log to `writer`; atomic with respect to writes.
void SetLogDestination(std::shared_ptr<LogWriter> writer);

/// Writes one entry: prefix, local date and time, source position, message, one line feed.
void EmitLogLine(const char* file, int line, std::string message);

/// Joins values with single blanks, each in its default text form.
template <class... Args>
std::string JoinLogValues(const Args&... args) {
  std::string out;
  bool first = true;
  auto append = [&](const auto& value) {
    if (!first) out += ' ';
    first = false;
    fmt::format_to(std::back_inserter(out), "{}", value);
  };
  (append(args), ...);
  return out;
}

}  // namespace kw::runtime

/// Program log with values joined by blanks: KW_LOG("pc desk :", name).
#define KW_LOG(...) ::kw::runtime::EmitLogLine(__FILE__, __LINE__, ::kw::runtime::JoinLogValues(__VA_ARGS__))
/// Program log with a format string: KW_LOGF("HTTP port[{}] In Use", port).
#define KW_LOGF(...) ::kw::runtime::EmitLogLine(__FILE__, __LINE__, ::fmt::format(__VA_ARGS__))
