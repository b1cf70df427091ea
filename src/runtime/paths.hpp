#pragma once

#include <string>

#include "runtime/result.hpp"

namespace kw::runtime {

/// Value of the `-config` command-line option; consulted first by ConfFile().
extern std::string FlagVarConfFile;

/// Directory of the running executable; empty when it cannot be obtained.
std::string CWD();
/// File name of the running executable without its last extension.
std::string EXEName();
/// EXEName() in lower case: the stem of the program's own file names.
std::string LowerExeName();
std::string ConfFileDev();
/// `-config` when given, else the development file when it exists, else "<exe>.ini" beside the executable.
std::string ConfFile();
std::string DBFileDev();
std::string DBFile();
/// "logs" beside the executable, created when missing.
std::string LogDir();
/// `data_dir` of the default section (raw, "~" expanded) or CWD(), created when missing.
std::string DataDir();

/// Joins path parts with one separator and cleans the result.
std::string JoinPath(const std::string& a, const std::string& b);
std::string ExpandHomeDir(const std::string& path);
/// Creates the directory with its parents (0755) when it does not exist.
Status EnsureDir(const std::string& path);
/// False only when examining the path says it does not exist.
bool Exist(const std::string& path);

}  // namespace kw::runtime
