/*
 * Checks that Service::New refuses a config without a Name, and that Control rejects verbs it does
 * not know, naming the service by the display name String() returns.
 */
#include "host/service.hpp"

#include <gtest/gtest.h>

namespace kw::host {
namespace {

// A program whose Start and Stop do nothing and return an empty Status, which these tests need
// only to build a Service.
class IdleProgram final : public ServiceProgram {
 public:
  Status Start(Service&) override { return std::nullopt; }
  Status Stop(Service&) override { return std::nullopt; }
};

TEST(Service, NeedsAName) {
  IdleProgram program;
  auto service = Service::New(program, ServiceConfig{});
  ASSERT_FALSE(service.ok());
  EXPECT_EQ(service.error().message, "Config.Name field is required.");
}

TEST(Service, UnknownVerbsAreWrapped) {
  IdleProgram program;
  ServiceConfig config;
  config.Name = "Kestrelwatch_Service";
  config.DisplayName = "Shown Name";
  auto service = Service::New(program, config);
  ASSERT_TRUE(service.ok());
  EXPECT_EQ((*service)->String(), "Shown Name");
  // Even INSTALL is refused here with the same wording, unlike the lower-casing ControlVerb
  // applies to command lines; an empty verb fails the same way.
  for (const char* verb : {"INSTALL", "Start", "pause", ""}) {
    auto err = (*service)->Control(verb);
    ASSERT_TRUE(err.has_value()) << verb;
    EXPECT_EQ(err->message, std::string("Failed to ") + verb + " Shown Name: Unknown action " + verb);
  }
}

}  // namespace
}  // namespace kw::host
