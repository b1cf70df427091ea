// The systemd service adapter of the real binary: install, uninstall, start and stop against a
// temporary unit directory and a recording stand-in for systemctl; the start-up handshake over a
// notification socket of the test's own.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/server_process.hpp"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

/// A temporary directory whose service manager is the recording stand-in.
class ServiceTest : public testing::Test {
 protected:
  ServerProcess Run(std::vector<std::string> args, const std::string& fail = "none") {
    return ServerProcess(dir_, std::move(args), FakeServiceManagerEnv(dir_, fail));
  }
  // The calls file is read and then deleted, so each check sees only the calls made since the
  // previous check.
  std::string Calls() {
    std::string calls = dir_.ReadFile("calls.txt");
    fs::remove(dir_.path() / "calls.txt");
    return calls;
  }
  // This is the unit file path inside the temporary units directory, not a system location.
  fs::path Unit() const { return dir_.path() / "units" / "Kestrelwatch_Service.service"; }

  ServerDir dir_;
};

TEST_F(ServiceTest, InstallWritesAndEnablesTheUnitOnce) {
  // The description from the [service] section must end up in the unit file.
  dir_.WriteConfig("[service]\ndescription = Desk activity server\n");
  {
    ServerProcess install = Run({"install"});
    ASSERT_EQ(install.Wait(), 0) << install.Stderr();
    EXPECT_NE(install.Stderr().find(": Kestrelwatch_Service install ...\n"), std::string::npos);
    EXPECT_NE(install.Stderr().find(": Kestrelwatch_Service install ok\n"), std::string::npos);
  }
  // daemon-reload runs before enable, so the manager sees the new unit before enabling it.
  EXPECT_EQ(Calls(), "daemon-reload\nenable Kestrelwatch_Service\n");
  const std::string unit = dir_.ReadFile("units/Kestrelwatch_Service.service");
  // Each line is checked for presence, not for position. ExecStart must hold the binary's own
  // path.
  for (const std::string& line : std::vector<std::string>{
           "Description=Desk activity server\n", "Type=notify\n", "ExecStart=" + dir_.binary().string() + "\n",
           "Restart=on-failure\n", "RestartSec=1\n", "StartLimitIntervalSec=60\n", "WantedBy=multi-user.target\n"}) {
    EXPECT_NE(unit.find(line), std::string::npos) << line << "\nin\n" << unit;
  }
  // The unit names no user.
  EXPECT_EQ(unit.find("User="), std::string::npos);

  // A second install finds the unit file present, fails with exit 1, and makes no systemctl call
  // at all.
  ServerProcess again = Run({"install"});
  ASSERT_EQ(again.Wait(), 1);
  EXPECT_NE(
      again.Stderr().find(": Failed to install Kestrelwatch_Service: service Kestrelwatch_Service already exists\n"),
      std::string::npos)
      << again.Stderr();
  EXPECT_EQ(Calls(), "");
}

TEST_F(ServiceTest, UninstallDisablesAndRemovesTheUnit) {
  {
    // Uninstall without a unit fails with exit 1 and the not-installed message.
    ServerProcess missing = Run({"uninstall"});
    ASSERT_EQ(missing.Wait(), 1);
    EXPECT_NE(missing.Stderr().find(": Failed to uninstall Kestrelwatch_Service: service Kestrelwatch_Service is "
                                    "not installed\n"),
              std::string::npos)
        << missing.Stderr();
  }
  ASSERT_EQ(Run({"install"}).Wait(), 0);
  // This discards install's calls so that only uninstall's calls are compared.
  Calls();
  ServerProcess uninstall = Run({"uninstall"});
  ASSERT_EQ(uninstall.Wait(), 0) << uninstall.Stderr();
  // disable comes before daemon-reload, the reverse order of install.
  EXPECT_EQ(Calls(), "disable Kestrelwatch_Service\ndaemon-reload\n");
  EXPECT_FALSE(fs::exists(Unit()));
}

TEST_F(ServiceTest, StartAndStopGoThroughSystemctl) {
  ServerProcess start = Run({"start"});
  ASSERT_EQ(start.Wait(), 0) << start.Stderr();
  EXPECT_EQ(Calls(), "start Kestrelwatch_Service\n");
  ServerProcess stop = Run({"stop"});
  ASSERT_EQ(stop.Wait(), 0) << stop.Stderr();
  std::string calls = Calls();
  // The non-blocking stop must be the first call, followed by at least one is-active query.
  EXPECT_EQ(calls.rfind("stop --no-block Kestrelwatch_Service\n", 0), 0u) << calls;
  EXPECT_NE(calls.find("is-active Kestrelwatch_Service\n"), std::string::npos) << calls;
}

TEST_F(ServiceTest, FailedSystemctlFailsTheVerb) {
  ServerProcess start = Run({"start"}, "start");
  ASSERT_EQ(start.Wait(), 1);
  EXPECT_NE(start.Stderr().find(": Failed to start Kestrelwatch_Service: systemctl start Kestrelwatch_Service: exit "
                                "status 5: Failed to start unit\n"),
            std::string::npos)
      << start.Stderr();
  EXPECT_EQ(start.Stderr().find("start ok"), std::string::npos);
}

// The test plays the service manager: it binds its own datagram socket and passes the socket's
// path in NOTIFY_SOCKET.
TEST(ServiceManager, NotifiesReadyAfterStartAndStoppingBeforeStop) {
  ServerDir dir;
  dir.WriteConfig("[http]\nport = " + std::to_string(FreePort()) + "\n");
  const fs::path socket_path = dir.path() / "notify.sock";
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The length is capped one byte short, and addr{} zeroed the rest, so the path stays terminated.
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // This waits up to 20 s for one datagram and returns an empty string on a timeout or a failed
  // read.
  auto receive = [fd] {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return std::string();
    char buf[512];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  };

  ServerProcess server(dir, {}, {"NOTIFY_SOCKET=" + socket_path.string(), "INVOCATION_ID=0123456789abcdef"});
  // READY=1 arrives only after the "log files -->" line is already on standard error, so readiness
  // means start-up has finished.
  EXPECT_EQ(receive(), "READY=1");
  EXPECT_NE(server.Stderr().find("log files -->"), std::string::npos) << "ready only once started";
  EXPECT_EQ(server.Stdout().find("STOP"), std::string::npos);
  server.Signal(SIGTERM);
  // STOPPING=1 comes after SIGTERM, and the STOP line is absent before the signal and present
  // after exit.
  EXPECT_EQ(receive(), "STOPPING=1");
  ASSERT_EQ(server.Wait(), 0);
  EXPECT_NE(server.Stdout().find("********** STOP **********"), std::string::npos);
  ::close(fd);
}

}  // namespace
}  // namespace kw::test
