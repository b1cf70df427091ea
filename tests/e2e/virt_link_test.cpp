// The link to the virtualisation database, against a real MariaDB server on 127.0.0.1:3306
// (started by scripts/mariadb-test-server.sh as a test fixture).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "support/net_client.hpp"
#include "support/server_process.hpp"

namespace kw::test {
namespace {

constexpr const char* kPassword = "kwtest-pass";

std::string RunCommand(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buf[256];
  while (pipe && fgets(buf, sizeof buf, pipe.get()) != nullptr) out += buf;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

/// Connections of the program's account to the database, seen from another connection of that account.
std::string ProgramConnections() {
  return RunCommand(std::string("mariadb -h127.0.0.1 -P3306 -ukwtest -p") + kPassword +
                    " -N -e \"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = 'kwtest'"
                    " AND DB = 'ovirt_development' AND ID <> CONNECTION_ID()\" 2>&1");
}

std::string AllLogs(const ServerDir& dir, const ServerProcess& server) {
  return server.Stdout() + server.Stderr() + dir.Logs();
}

TEST(VirtLink, HoldsOneConnectionForTheLifeOfTheProcess) {
  ServerDir dir;
  const int port = FreePort();
  // The account is in the file named by -config; the default file has none.
  dir.WriteConfig("[http]\nport = " + std::to_string(port) + "\n");
  dir.WriteFile("virt.ini", "[http]\nport = " + std::to_string(port) +
                                "\n[rtsp]\nclouddeskip = 127.0.0.1\nclouddesk_username = kwtest\n"
                                "clouddesk_password = " +
                                kPassword + "\n");
  ASSERT_EQ(ProgramConnections(), "0");
  ServerProcess server(dir, {"-config", "virt.ini"});
  ASSERT_TRUE(server.WaitForOutput("log files -->")) << server.Stderr();
  EXPECT_EQ(ProgramConnections(), "1");
  server.Signal(SIGINT);
  ASSERT_EQ(server.Wait(), 0);
  EXPECT_EQ(AllLogs(dir, server).find(kPassword), std::string::npos);
}

TEST(VirtLink, FailuresAreSilent) {
  const char* hosts[] = {
      "127.0.0.2",       // nothing listens there
      "127.0.0.1:3306",  // a host with its own port makes an address with two ports
  };
  for (const char* host : hosts) {
    SCOPED_TRACE(host);
    ServerDir dir;
    const int port = FreePort();
    dir.WriteConfig("[http]\nport = " + std::to_string(port) + "\n[rtsp]\nclouddeskip = " + host +
                    "\nclouddesk_username = kwtest\nclouddesk_password = " + kPassword + "\n");
    ServerProcess server(dir, {});
    ASSERT_TRUE(server.WaitForOutput("log files -->")) << server.Stderr();
    EXPECT_EQ(ProgramConnections(), "0");
    EXPECT_EQ(HttpGet(port, "/").status, 404);
    std::string err = server.Stderr();
    // Nothing between the build lines and the start line.
    size_t build = err.find("build date:");
    size_t start = err.find("********** START");
    ASSERT_NE(build, std::string::npos);
    EXPECT_EQ(std::count(err.begin() + static_cast<long>(build), err.begin() + static_cast<long>(start), '\n'), 1)
        << err;
    server.Signal(SIGINT);
    EXPECT_EQ(server.Wait(), 0);
  }
}

}  // namespace
}  // namespace kw::test
