#pragma once

#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace kw::host {

struct CommandOutput {
  int exit_status = -1;
  std::string output;  // standard output and standard error together
};

/// Runs a program found on PATH with the given arguments and waits for it.
Result<CommandOutput> RunCommand(const std::vector<std::string>& argv);

}  // namespace kw::host
