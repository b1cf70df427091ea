#include "runtime/log_writer.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kw::runtime {
namespace {

class FdWriter final : public LogWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  Status Write(std::string_view line) override {
    // One write call per line keeps the lines of concurrent writers whole.
    ssize_t n = ::write(fd_, line.data(), line.size());
    if (n < 0) return Fail(std::strerror(errno));
    return std::nullopt;
  }

 private:
  int fd_;
};

}  // namespace

std::shared_ptr<LogWriter> StandardErrorWriter() {
  static auto writer = std::make_shared<FdWriter>(STDERR_FILENO);
  return writer;
}

std::shared_ptr<LogWriter> StandardOutputWriter() {
  static auto writer = std::make_shared<FdWriter>(STDOUT_FILENO);
  return writer;
}

}  // namespace kw::runtime
