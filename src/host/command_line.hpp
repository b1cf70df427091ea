#pragma once

#include <string>
#include <vector>

namespace kw::host {

/// The command line after option parsing.
struct CommandLine {
  enum class Outcome { kRun, kHelp, kError };
  Outcome outcome = Outcome::kRun;
  std::string config;             // value of -config
  std::vector<std::string> args;  // arguments after the options
  std::string error;              // set when outcome is kError
};

/// Parses options with one or two dashes; parsing stops at the first argument that is not an option.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

/// The usage text that help and option errors print.
std::string UsageText(const std::string& program);

/// The control verb: the first argument lower-cased when it is install, start, stop or uninstall, else empty.
std::string ControlVerb(const CommandLine& command_line);

}  // namespace kw::host
