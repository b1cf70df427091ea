#include "runtime/host_info.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "runtime/paths.hpp"

namespace kw::runtime {
namespace {

TEST(IsPortInUse, SeesALoopbackListenerAndNothingElse) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  EXPECT_TRUE(IsPortInUse(port));
  ::close(fd);
  EXPECT_FALSE(IsPortInUse(port));
}

TEST(LocalIP, IsEmptyOrADottedIPv4Address) {
  std::string ip = LocalIP();
  if (ip.empty()) GTEST_SKIP() << "no qualifying interface on this host";
  EXPECT_EQ(std::count(ip.begin(), ip.end(), '.'), 3) << ip;
  EXPECT_NE(ip.rfind("127.", 0), 0u);
  EXPECT_NE(ip.rfind("169.254.", 0), 0u);
}

TEST(Paths, JoinCleansAndExpandHomeUsesHome) {
  EXPECT_EQ(JoinPath("/a/b/", "logs"), "/a/b/logs");
  EXPECT_EQ(JoinPath("/a//b", "./c/"), "/a/b/c");
  EXPECT_EQ(JoinPath("", ".ini"), ".ini");
  ::setenv("HOME", "/home/tester", 1);
  EXPECT_EQ(ExpandHomeDir("~"), "/home/tester");
  EXPECT_EQ(ExpandHomeDir("~/data"), "/home/tester/data");
  EXPECT_EQ(ExpandHomeDir("~\\data"), "/home/tester/\\data");
  EXPECT_EQ(ExpandHomeDir("/srv/~/x"), "/srv/~/x");
  EXPECT_EQ(ExpandHomeDir("~other"), "~other");
}

}  // namespace
}  // namespace kw::runtime
