// Start, run and stop of the real binary in a temporary directory.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "support/net_client.hpp"
#include "support/server_process.hpp"

namespace kw::test {
namespace {

namespace fs = std::filesystem;

// Only the HTTP port is set; every other setting keeps its default.
std::string Config(int http_port) { return "[http]\nport = " + std::to_string(http_port) + "\n"; }

TEST(Lifecycle, RunsUntilSigintThenWritesStopOnStandardOutput) {
  ServerDir dir;
  const int port = FreePort();
  dir.WriteConfig(Config(port));
  ServerProcess server(dir, {});
  ASSERT_TRUE(server.WaitForOutput("log files -->")) << server.Stderr();

  // The banner goes to standard output; start-up lines go to standard error, later ones to the log file.
  EXPECT_NE(server.Stdout().find("|_|\\_\\"), std::string::npos);
  // Start-up lines are on standard error only until "log files -->", so everything below must
  // appear before that switch.
  std::string err = server.Stderr();
  EXPECT_NE(err.find("main.cpp:"), std::string::npos);
  EXPECT_NE(err.find(": git commit code:"), std::string::npos);
  EXPECT_NE(err.find(": build date:"), std::string::npos);
  EXPECT_NE(err.find(": ********** START **********\n"), std::string::npos);
  EXPECT_NE(err.find("http server start --> http://"), std::string::npos);
  // The listen address on the start line ends with the configured port.
  EXPECT_NE(err.find(":" + std::to_string(port) + "\n"), std::string::npos);
  // The first line of standard error must begin with this prefix.
  EXPECT_EQ(err.find("[Kestrelwatch] "), 0u) << err;
  EXPECT_EQ(HttpGet(port, "/").status, 404);

  server.Signal(SIGINT);
  ASSERT_EQ(server.Wait(), 0);
  std::string out = server.Stdout();
  EXPECT_NE(out.find(": ********** STOP **********\n"), std::string::npos) << out;
  // The STOP line goes only to standard output, never to standard error.
  EXPECT_EQ(server.Stderr().find("STOP"), std::string::npos);

  // The log file lies in logs/ beside the executable and holds what came after the switch.
  std::vector<fs::path> logs;
  // One run must leave exactly one log file.
  for (const auto& e : fs::directory_iterator(dir.path() / "logs")) logs.push_back(e.path());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(logs[0].filename().string().starts_with("kestrelwatch-"));
  std::string log = dir.ReadFile("logs/" + logs[0].filename().string());
  EXPECT_NE(log.find("http server end"), std::string::npos) << log;
  // START and STOP come before and after the log file is in use, so neither may appear in it.
  EXPECT_EQ(log.find("START"), std::string::npos);
  EXPECT_EQ(log.find("STOP"), std::string::npos);
}

TEST(Lifecycle, SigtermStopsToo) {
  ServerDir dir;
  dir.WriteConfig(Config(FreePort()));
  ServerProcess server(dir, {});
  ASSERT_TRUE(server.WaitForOutput("log files -->"));
  server.Signal(SIGTERM);
  ASSERT_EQ(server.Wait(), 0);
  EXPECT_NE(server.Stdout().find("********** STOP **********"), std::string::npos);
}

TEST(Lifecycle, PortInUseRefusesToStart) {
  // This holds the port on loopback before the server starts, so the server's own port check finds
  // it taken.
  TcpListener held(TcpListener::On::kLoopback);
  ASSERT_TRUE(held.listening());
  const int port = held.port();

  ServerDir dir;
  dir.WriteConfig(Config(port));
  ServerProcess server(dir, {});
  auto status = server.Wait();
  ASSERT_TRUE(status.has_value());
  // A busy port gives exit status 1 and the same exit prompt as a failed verb.
  EXPECT_EQ(*status, 1);
  std::string err = server.Stderr();
  EXPECT_NE(err.find(": HTTP port[" + std::to_string(port) + "] In Use\n"), std::string::npos) << err;
  EXPECT_NE(err.find(": Press any to exit\n"), std::string::npos);
  // No database file is created, so the port check runs before the store is opened.
  EXPECT_FALSE(fs::exists(dir.path() / "kestrelwatch.db"));
}

TEST(Lifecycle, PortHeldOnAnotherAddressFailsTheStart) {
  // Held on [::1] only: the loopback IPv4 probe finds nothing, but binding the port fails.
  TcpListener held(TcpListener::On::kIPv6LoopbackOnly);
  if (!held.listening()) GTEST_SKIP() << "no IPv6 loopback";
  const int port = held.port();

  ServerDir dir;
  dir.WriteConfig(Config(port));
  ServerProcess server(dir, {});
  ASSERT_EQ(server.Wait(), 1);
  // Here the failure comes from binding the port, not from the earlier probe, and its message
  // carries "listen tcp :" and the port.
  EXPECT_NE(server.Stderr().find("start http server error listen tcp :" + std::to_string(port)), std::string::npos)
      << server.Stderr();
}

}  // namespace
}  // namespace kw::test
