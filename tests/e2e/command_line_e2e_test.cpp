// The command line of the real binary: options, help, and which configuration a verb reads.
#include <gtest/gtest.h>

#include "support/server_process.hpp"

namespace kw::test {
namespace {

// Exit status 2 marks an option error, apart from the status 1 of a failed verb. The error line
// must start standard error at offset zero, so nothing may be logged before the options are
// parsed.
TEST(CommandLineE2E, UnknownOptionPrintsErrorAndUsageAndExitsTwo) {
  ServerDir dir;
  ServerProcess run(dir, {"-x"});
  ASSERT_EQ(run.Wait(), 2);
  EXPECT_EQ(run.Stderr().find("flag provided but not defined: -x\nUsage of "), 0u) << run.Stderr();
  // The usage text lists the -config option with its description, so a reader who mistypes an
  // option sees the right one.
  EXPECT_NE(run.Stderr().find("  -config string\n    \tconfigure file path\n"), std::string::npos);
  EXPECT_EQ(run.Stdout(), "");  // no banner on option errors
}

TEST(CommandLineE2E, HelpPrintsUsageAndExitsZero) {
  // Each spelling runs in a fresh directory and process, and the streamed name tells which
  // spelling failed.
  for (const char* help : {"-h", "-help", "--help"}) {
    ServerDir dir;
    ServerProcess run(dir, {help});
    ASSERT_EQ(run.Wait(), 0) << help;
    EXPECT_NE(run.Stderr().find("configure file path"), std::string::npos);
    EXPECT_EQ(run.Stdout(), "");
  }
}

TEST(CommandLineE2E, ConfigBeforeTheVerbIsHonouredAndAfterItIsNot) {
  ServerDir dir;
  dir.WriteFile("other.ini", "[service]\nname = FromOther\n");
  {
    // With -config before the verb, install logs the service name read from other.ini.
    ServerProcess run(dir, {"-config", "other.ini", "INSTALL"}, FakeServiceManagerEnv(dir));
    ASSERT_TRUE(run.Wait().has_value());
    EXPECT_NE(run.Stderr().find(": FromOther install ...\n"), std::string::npos) << run.Stderr();
  }
  {
    // With -config after the verb, the log shows the default service name, so other.ini was not
    // read.
    ServerProcess run(dir, {"install", "-config", "other.ini"}, FakeServiceManagerEnv(dir));
    ASSERT_TRUE(run.Wait().has_value());
    EXPECT_NE(run.Stderr().find(": Kestrelwatch_Service install ...\n"), std::string::npos) << run.Stderr();
  }
}

TEST(CommandLineE2E, FailedVerbLogsTheWrappedErrorAndExitsOne) {
  ServerDir dir;
  ServerProcess run(dir, {"stop"}, FakeServiceManagerEnv(dir, "stop"));
  ASSERT_EQ(run.Wait(), 1);
  std::string err = run.Stderr();
  EXPECT_NE(run.Stdout().find("|_|\\_\\"), std::string::npos);  // the banner comes first
  EXPECT_NE(err.find(": Kestrelwatch_Service stop ...\n"), std::string::npos) << err;
  EXPECT_NE(err.find(": Failed to stop Kestrelwatch_Service: "), std::string::npos) << err;
  // No success line may follow the failure.
  EXPECT_EQ(err.find("stop ok"), std::string::npos);
  EXPECT_NE(err.find(": Press any to exit\n"), std::string::npos);
}

TEST(CommandLineE2E, BuildStringsAreLogged) {
  ServerDir dir;
  ServerProcess run(dir, {"stop"}, FakeServiceManagerEnv(dir, "stop"));
  ASSERT_TRUE(run.Wait().has_value());
  std::string err = run.Stderr();
  // The commit line must come before the build date line.
  size_t commit = err.find(": git commit code:");
  size_t date = err.find(": build date:");
  ASSERT_NE(commit, std::string::npos);
  ASSERT_NE(date, std::string::npos);
  EXPECT_LT(commit, date);
}

}  // namespace
}  // namespace kw::test
