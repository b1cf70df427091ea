/*
 * Derives the program's file locations from the executable's own path, read through
 * /proc/self/exe. Its directory and lower-cased stem, plus fixed suffixes, give the configuration,
 * database and log paths, and a ".dev" variant is chosen whenever it exists. FlagVarConfFile
 * overrides the configuration path, and DataDir takes data_dir from the loaded configuration.
 * LogDir and DataDir create missing directories and ignore any failure.
 */
#include "runtime/paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/config.hpp"
#include "runtime/text.hpp"

namespace kw::runtime {

std::string FlagVarConfFile;

namespace {

std::string ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return {};
}

}  // namespace

std::string JoinPath(const std::string& a, const std::string& b) {
  // Example: "/opt/app/" and "../logs/" join to "/opt/app//../logs/", which normalizes to
  // "/opt/logs/" and then loses its trailing slash; a lone "/" is kept.
  std::string joined = a.empty() ? b : (b.empty() ? a : a + "/" + b);
  if (joined.empty()) return {};
  std::string cleaned = std::filesystem::path(joined).lexically_normal().string();
  while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
  return cleaned.empty() ? "." : cleaned;
}

std::string CWD() {
  std::string exe = ExecutablePath();
  return exe.empty() ? std::string() : std::filesystem::path(exe).parent_path().string();
}

std::string EXEName() {
  std::string exe = ExecutablePath();
  if (exe.empty()) return {};
  std::string base = std::filesystem::path(exe).filename().string();
  // Only the last extension goes: "kw.tar.gz" gives "kw.tar".
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

std::string LowerExeName() { return AsciiLower(EXEName()); }

std::string ConfFileDev() { return JoinPath(CWD(), LowerExeName() + ".dev.ini"); }

std::string ConfFile() {
  if (!FlagVarConfFile.empty()) return FlagVarConfFile;
  std::string dev = ConfFileDev();
  if (Exist(dev)) return dev;
  return JoinPath(CWD(), LowerExeName() + ".ini");
}

std::string DBFileDev() { return JoinPath(CWD(), LowerExeName() + ".dev.db"); }

std::string DBFile() {
  std::string dev = DBFileDev();
  if (Exist(dev)) return dev;
  return JoinPath(CWD(), LowerExeName() + ".db");
}

std::string LogDir() {
  std::string dir = JoinPath(CWD(), "logs");
  (void)EnsureDir(dir);
  return dir;
}

std::string DataDir() {
  // The raw value is used, so `%(name)s` references in data_dir are not expanded.
  const std::string* raw = Conf()->Raw("", "data_dir");
  std::string dir = raw != nullptr && !raw->empty() ? *raw : CWD();
  dir = ExpandHomeDir(dir);
  (void)EnsureDir(dir);
  return dir;
}

std::string ExpandHomeDir(const std::string& path) {
  // Only "~" alone or followed by a slash or backslash expands; "~user/x" is returned unchanged.
  if (path != "~" && path.rfind("~/", 0) != 0 && path.rfind("~\\", 0) != 0) return path;
  return JoinPath(HomeDir(), path.substr(1));
}

Status EnsureDir(const std::string& path) {
  struct stat st {};
  // Any existing entry at the path, even a plain file, counts as success.
  if (::stat(path.c_str(), &st) == 0) return std::nullopt;
  if (errno != ENOENT) return Fail("stat " + path + ": " + std::strerror(errno));
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return Fail("mkdir " + path + ": " + ec.message());
  ::chmod(path.c_str(), 0755);
  return std::nullopt;
}

bool Exist(const std::string& path) {
  struct stat st {};
  // A stat failure other than ENOENT, such as a permission error, still counts as existing.
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace kw::runtime
