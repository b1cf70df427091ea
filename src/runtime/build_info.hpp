#pragma once

#include <string>

namespace kw::runtime {

/// Filled in at build time; empty when the build has none.
extern const char* const kGitCommitCode;
extern const char* const kBuildDateTime;

/// "v8.1" until the entry point appends "." and the commit code.
extern std::string BuildVersion;
extern std::string BuildDateTime;

}  // namespace kw::runtime
