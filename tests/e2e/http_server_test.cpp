// The HTTP server of the real binary: every request, header time limit, keep-alive.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/net_client.hpp"
#include "support/server_process.hpp"

namespace kw::test {
namespace {

// Each test gets a fresh directory, a free port written into the config, and a running server.
// SetUp returns only after "log files -->" appears, which the lifecycle tests treat as the end of
// start-up.
class HttpServerTest : public testing::Test {
 protected:
  void SetUp() override {
    port_ = FreePort();
    dir_.WriteConfig("[http]\nport=" + std::to_string(port_) + "\n");
    server_ = std::make_unique<ServerProcess>(dir_, std::vector<std::string>{});
    ASSERT_TRUE(server_->WaitForOutput("log files -->")) << server_->Stderr();
  }
  void TearDown() override {
    // SIGINT is the graceful stop. Because teardown also expects exit 0, every test fails if the
    // server does not shut down cleanly.
    server_->Signal(SIGINT);
    EXPECT_EQ(server_->Wait(), 0);
  }

  ServerDir dir_;
  int port_ = 0;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(HttpServerTest, UnroutedRequestsAre404PlainText) {
  for (const char* method : {"GET", "POST", "DELETE"}) {
    // Neither the method nor the query string changes the reply for an unrouted path.
    HttpReply reply = HttpGet(port_, "/anything?x=1", method);
    EXPECT_EQ(reply.status, 404) << method;
    EXPECT_EQ(reply.body, "404 page not found");
    EXPECT_EQ(reply.Header("content-type"), "text/plain; charset=utf-8");
  }
}

TEST_F(HttpServerTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  TcpClient client(port_);
  ASSERT_TRUE(client.connected());
  // Both requests go out in one write. The second asks to close, so ReadUntilClose returns once
  // both replies are sent.
  client.Send("GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string replies = client.ReadUntilClose();
  size_t first = replies.find("HTTP/1.1 404");
  ASSERT_NE(first, std::string::npos);
  // Searching past the first status line must find a second one on the same connection.
  EXPECT_NE(replies.find("HTTP/1.1 404", first + 1), std::string::npos) << replies;
}

TEST_F(HttpServerTest, IncompleteHeaderIsDisconnectedWithoutReply) {
  TcpClient client(port_);
  ASSERT_TRUE(client.connected());
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n");  // never finished
  // This waits longer than the server's header time limit. The server must hang up without sending
  // a single byte.
  std::string answer = client.ReadUntilClose(std::chrono::seconds(15));
  EXPECT_TRUE(client.ClosedWithin(std::chrono::seconds(1)));
  EXPECT_EQ(answer, "");
}

TEST_F(HttpServerTest, ListensOnIPv6Too) {
  // This probes whether this host can bind the IPv6 loopback at all, so the test skips instead of
  // failing where IPv6 is absent.
  int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_loopback;
  const bool has_ipv6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (probe >= 0) ::close(probe);
  if (!has_ipv6) GTEST_SKIP() << "this host has no IPv6 loopback";
  int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  addr.sin6_port = htons(static_cast<uint16_t>(port_));
  // Connecting to [::1] on the configured port shows the server listens on IPv6 as well as on
  // IPv4.
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

}  // namespace
}  // namespace kw::test
