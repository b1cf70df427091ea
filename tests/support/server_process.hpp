#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kw::test {

/// A free TCP port on loopback, found by binding port 0.
int FreePort();

/// A temporary directory holding a copy of the real binary, its configuration and its files.
class ServerDir {
 public:
  ServerDir();
  ~ServerDir();
  const std::filesystem::path& path() const { return dir_; }
  std::filesystem::path binary() const { return dir_ / "kestrelwatch"; }
  /// Writes "kestrelwatch.ini" beside the binary. Configuration files without an [activity] section
  /// get one with a free port and a record root inside this directory.
  void WriteConfig(const std::string& text) const;
  void WriteFile(const std::string& name, const std::string& text) const;
  std::string ReadFile(const std::string& name) const;
  /// Every program log file in "logs/", one after another; empty before the first.
  std::string Logs() const;

 private:
  std::filesystem::path dir_;
};

/// Environment for a server whose service manager is a stand-in: a systemctl on PATH that records
/// its arguments in "calls.txt" (answering "inactive" to is-active, and failing with status 5 for
/// the command named by `fail`) and a unit directory inside `dir`. Nothing reaches the host.
std::vector<std::string> FakeServiceManagerEnv(const ServerDir& dir, const std::string& fail = "none");

/// The real binary, started with its output captured in files.
class ServerProcess {
 public:
  ServerProcess(const ServerDir& dir, std::vector<std::string> args, std::vector<std::string> env = {});
  ~ServerProcess();

  std::string Stdout() const;
  std::string Stderr() const;
  /// Waits until `text` appears on standard output or standard error.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
  void Signal(int signal) const;
  /// The exit status once the process has ended, or nothing when it is still running after `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace kw::test
