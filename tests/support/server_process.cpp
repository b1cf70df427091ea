/*
 * Runs the built server binary inside a scratch directory. ServerDir creates the directory, copies
 * the binary named by KW_BINARY into it and writes configuration and other files. ServerProcess
 * forks and execs that copy with the directory as its working directory and its output sent to
 * files, which WaitForOutput polls and Wait reaps. FakeServiceManagerEnv writes a shell script
 * named systemctl and returns environment entries that put it first on PATH.
 */
#include "support/server_process.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kw::test {
namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Binds port 0 on loopback, reads back the port the system assigned, then closes the socket and
// returns that port number.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

ServerDir::ServerDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kw-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the path of the new directory.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  std::filesystem::copy_file(KW_BINARY, binary());
}

ServerDir::~ServerDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(dir_, ec);
}

void ServerDir::WriteConfig(const std::string& text) const { WriteFile("kestrelwatch.ini", text); }

void ServerDir::WriteFile(const std::string& name, const std::string& text) const {
  std::filesystem::create_directories((dir_ / name).parent_path());
  std::string content = text;
  // Servers of parallel tests must not meet on the default activity port or record root.
  if (name.ends_with(".ini") && content.find("[activity]") == std::string::npos) {
    content +=
        "\n[activity]\nport = " + std::to_string(FreePort()) + "\nrecord_root = " + (dir_ / "records").string() + "/\n";
  }
  std::ofstream(dir_ / name, std::ios::binary) << content;
}

std::string ServerDir::ReadFile(const std::string& name) const { return Slurp(dir_ / name); }

std::string ServerDir::Logs() const {
  std::string text;
  std::error_code ec;
  // With the error_code overload a missing logs directory yields empty text rather than an
  // exception.
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "logs", ec)) text += Slurp(e.path());
  return text;
}

std::vector<std::string> FakeServiceManagerEnv(const ServerDir& dir, const std::string& fail) {
  // The script appends its arguments to SYSTEMCTL_LOG; is-active and show are matched before the
  // failing command, so a failure can never be requested for those two. Any other command equal to
  // SYSTEMCTL_FAIL prints an error and exits 5, and the rest exit 0.
  dir.WriteFile("bin/systemctl",
                "#!/bin/sh\n"
                "echo \"$*\" >> \"$SYSTEMCTL_LOG\"\n"
                "case \"$1\" in\n"
                "  is-active) echo inactive ;;\n"
                "  show) echo 1s ;;\n"
                "  \"$SYSTEMCTL_FAIL\") echo \"Failed to $1 unit\" >&2; exit 5 ;;\n"
                "esac\n"
                "exit 0\n");
  // Owner read, write and execute bits make the script runnable.
  std::filesystem::permissions(dir.path() / "bin" / "systemctl", std::filesystem::perms::owner_all);
  // The fake bin directory goes ahead of the inherited PATH, so the server finds this systemctl
  // first.
  return {"PATH=" + (dir.path() / "bin").string() + ":" + std::getenv("PATH"),
          "KESTRELWATCH_UNIT_DIR=" + (dir.path() / "units").string(),
          "SYSTEMCTL_LOG=" + (dir.path() / "calls.txt").string(), "SYSTEMCTL_FAIL=" + fail};
}

ServerProcess::ServerProcess(const ServerDir& dir, std::vector<std::string> args, std::vector<std::string> env)
    : out_(dir.path() / "stdout.txt"), err_(dir.path() / "stderr.txt") {
  std::vector<std::string> argv_text{dir.binary().string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // Emptied here, before the child exists, so no output of an earlier run is mistaken for this one's.
  std::ofstream(out_, std::ios::trunc);
  std::ofstream(err_, std::ios::trunc);
  pid_ = ::fork();
  // Child side: standard input comes from /dev/null, and standard output and standard error go to
  // the two capture files.
  if (pid_ == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::chdir(dir.path().c_str());
    // putenv keeps pointers into env's strings, which stay alive until execv replaces the process
    // image.
    for (auto& e : env) ::putenv(e.data());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

ServerProcess::~ServerProcess() {
  // A child already reaped through Wait is not signalled; any other running child is killed and
  // reaped here.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string ServerProcess::Stdout() const { return Slurp(out_); }
std::string ServerProcess::Stderr() const { return Slurp(err_); }

bool ServerProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) const {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    // Both capture files are reread every 20 ms until the text appears or the limit passes.
    if (Stdout().find(text) != std::string::npos || Stderr().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void ServerProcess::Signal(int signal) const { ::kill(pid_, signal); }

std::optional<int> ServerProcess::Wait(std::chrono::milliseconds limit) {
  // The cached status is returned because the child has already been reaped.
  if (status_) return status_;
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // A normal exit gives its code and a signal gives 128 plus its number, so SIGKILL (9) yields
      // 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

}  // namespace kw::test
