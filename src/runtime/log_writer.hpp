#pragma once

#include <memory>
#include <string_view>

#include "runtime/result.hpp"

namespace kw::runtime {

/// A destination of whole log lines; each Write hands over one complete line.
class LogWriter {
 public:
  virtual ~LogWriter() = default;
  virtual Status Write(std::string_view line) = 0;
};

/// Writers on the process's standard streams; each line is one write(2).
std::shared_ptr<LogWriter> StandardErrorWriter();
std::shared_ptr<LogWriter> StandardOutputWriter();

}  // namespace kw::runtime
