#include "host/command_line.hpp"

#include <algorithm>
#include <array>

#include "runtime/text.hpp"

namespace kw::host {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine result;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = arg[1] == '-' ? 2 : 1;
    if (dashes == 2 && arg.size() == 2) {  // "--" ends the options
      ++i;
      break;
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      result.outcome = CommandLine::Outcome::kError;
      result.error = "bad flag syntax: " + arg;
      return result;
    }
    ++i;
    std::string value;
    bool has_value = false;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    if (name == "config") {
      if (!has_value) {
        if (i == args.size()) {
          result.outcome = CommandLine::Outcome::kError;
          result.error = "flag needs an argument: -" + name;
          return result;
        }
        value = args[i++];
      }
      result.config = value;
      continue;
    }
    if (name == "h" || name == "help") {
      result.outcome = CommandLine::Outcome::kHelp;
      return result;
    }
    result.outcome = CommandLine::Outcome::kError;
    result.error = "flag provided but not defined: -" + name;
    return result;
  }
  result.args.assign(args.begin() + static_cast<long>(i), args.end());
  return result;
}

std::string UsageText(const std::string& program) {
  return "Usage of " + program + ":\n  -config string\n    \tconfigure file path\n";
}

std::string ControlVerb(const CommandLine& command_line) {
  if (command_line.args.empty()) return {};
  const std::string verb = runtime::AsciiLower(command_line.args.front());
  static constexpr std::array<const char*, 4> kVerbs = {"install", "start", "stop", "uninstall"};
  for (const char* known : kVerbs) {
    if (verb == known) return verb;
  }
  return {};
}

}  // namespace kw::host
