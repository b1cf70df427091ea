/*
 * Probes the host helpers: whether a TCP port is taken on the IPv4 loopback, which local IPv4
 * address is reported, how paths are joined, and how a leading tilde is expanded from HOME.
 */
#include "runtime/host_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "runtime/paths.hpp"
#include "support/net_client.hpp"

namespace kw::runtime {
namespace {

TEST(IsPortInUse, SeesALoopbackListenerAndNothingElse) {
  test::TcpListener all(test::TcpListener::On::kAllIPv4);
  ASSERT_TRUE(all.listening());
  EXPECT_TRUE(IsPortInUse(all.port()));
  all.Close();
  // Once Close has run the same port must read as free, so the probe looks at current listeners.
  EXPECT_FALSE(IsPortInUse(all.port()));
  // Listening on [::1] only is not seen by the IPv4 loopback probe.
  test::TcpListener v6(test::TcpListener::On::kIPv6LoopbackOnly);
  // Hosts without an IPv6 loopback cannot open this listener, and the check is then skipped.
  if (v6.listening()) {
    EXPECT_FALSE(IsPortInUse(v6.port()));
  }
}

TEST(LocalIP, IsEmptyOrADottedIPv4Address) {
  std::string ip = LocalIP();
  if (ip.empty()) GTEST_SKIP() << "no qualifying interface on this host";
  EXPECT_EQ(std::count(ip.begin(), ip.end(), '.'), 3) << ip;
  // rfind(prefix, 0) == 0 is a starts-with test, so these two lines rule out loopback and
  // link-local addresses.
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
