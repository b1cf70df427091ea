#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/log_writer.hpp"

namespace kw::runtime {

/// Daily log files named by a strftime pattern over the whole path; a new file begins when the
/// UTC date changes, named after the local date of that moment; the newest three are kept.
class RotatingLogWriter final : public LogWriter {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  static constexpr int kFilesKept = 3;

  /// Fails when the pattern holds a "%" that is not a date field.
  static Result<std::shared_ptr<RotatingLogWriter>> Create(std::string pattern,
                                                           Clock clock = std::chrono::system_clock::now);
  ~RotatingLogWriter() override;

  Status Write(std::string_view line) override;
  /// Closes the file in use and waits for background deletions.
  void Close();
  /// The file name for a moment: the pattern filled with the local date of its UTC day's start.
  std::string FileNameAt(std::chrono::system_clock::time_point t) const;

 private:
  RotatingLogWriter(std::string pattern, std::string glob, Clock clock);
  Status Rotate(const std::string& new_name);

  const std::string pattern_;
  const std::string glob_;
  const Clock clock_;
  std::mutex mutex_;
  std::string current_name_;
  int fd_ = -1;
  // The name depends only on the period's start: it is formatted once per period.
  std::chrono::system_clock::time_point named_period_{};
  std::string period_name_;
  std::vector<std::future<void>> deletions_;
};

/// The process-wide rotating writer, created on first use; standard output when it cannot be.
std::shared_ptr<LogWriter> GetLogWriter();
/// Switches the program log to standard output, then closes and forgets the rotating writer.
void CloseLogWriter();

}  // namespace kw::runtime
