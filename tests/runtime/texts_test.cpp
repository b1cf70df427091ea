/*
 * Checks the small text helpers: a seconds-to-clock formatter, an uptime text, MD5 and id digests,
 * URL-safe Base64, and HandoffChannel. HandoffChannel is a hand-off in which an offer succeeds
 * only while a receiver is waiting, and a stop request ends a wait with no value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "runtime/digest.hpp"
#include "runtime/duration_text.hpp"
#include "runtime/handoff_channel.hpp"
#include "runtime/host_info.hpp"

namespace kw::runtime {
namespace {

// Hours are right-aligned in six columns and minutes and seconds zero-padded to two, so 3725 gives
// 1, 02 and 05. Text that is not a whole number, 12.5 included, gives zero. -61 splits with
// truncation into -1 minute and -1 second.
TEST(StrConvertTime, FormatsHoursMinutesSeconds) {
  struct Row {
    const char* input;
    const char* expected;
  } rows[] = {
      {"3725", "     1小时02分05秒"}, {"59", "     0小时00分59秒"},       {"0", "     0小时00分00秒"},
      {"abc", "     0小时00分00秒"},  {"", "     0小时00分00秒"},         {"360000", "   100小时00分00秒"},
      {"-61", "     0小时-1分-1秒"},  {"141", "     0小时02分21秒"},      {"12.5", "     0小时00分00秒"},
      {"+60", "     0小时01分00秒"},  {"36000000", " 10000小时00分00秒"},
  };
  for (const auto& row : rows) EXPECT_EQ(StrConvertTime(row.input), row.expected) << row.input;
}

// 90061 seconds is 86400 + 3600 + 60 + 1. Parts below a second are dropped, so 999 ms shows all
// zeros; UpTimeString is checked only for a zero day count.
TEST(UpTimeText, CountsDaysHoursMinutesSeconds) {
  using namespace std::chrono;
  EXPECT_EQ(UpTimeText(seconds(90061)), "1 Days 1 Hours 1 Mins 1 Secs");
  EXPECT_EQ(UpTimeText(milliseconds(999)), "0 Days 0 Hours 0 Mins 0 Secs");
  EXPECT_EQ(UpTimeText(hours(24 * 3 + 2) + minutes(3) + seconds(4)), "3 Days 2 Hours 3 Mins 4 Secs");
  EXPECT_EQ(UpTimeString().substr(0, 7), "0 Days ");
}

TEST(Digest, Md5IsLowerCaseHex) {
  EXPECT_EQ(MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5("admin"), "21232f297a57a5a743894a0e4a801fc3");
  EXPECT_EQ(GetMd5String("abc"), MD5("abc"));
}

TEST(Digest, UniqueIdsAreFreshHex) {
  std::string a = UniqueId(), b = UniqueId();
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{32}"))) << a;
  EXPECT_TRUE(std::regex_match(b, std::regex("[0-9a-f]{32}"))) << b;
  EXPECT_NE(a, b);
}

TEST(Digest, Base64UrlAlphabet) {
  // The expected output uses - and _ where standard Base64 uses + and /, and keeps the = padding.
  EXPECT_EQ(Base64UrlEncode("\xfb\xff"), "-_8=");
  EXPECT_EQ(Base64UrlEncode(""), "");
}

// TryOffer does not wait: with nobody in Receive it returns false. Once the receiver has taken one
// offer and its thread has ended, a further offer is dropped again.
TEST(HandoffChannel, OfferWithoutReceiverIsDropped) {
  HandoffChannel channel;
  EXPECT_FALSE(channel.TryOffer());
  bool received = false;
  std::jthread receiver([&](std::stop_token stop) { received = channel.Receive(stop); });
  // The offer succeeds once the receiver waits; retrying stands in for "some time later".
  while (!channel.TryOffer()) std::this_thread::yield();
  receiver.join();
  EXPECT_TRUE(received);
  EXPECT_FALSE(channel.TryOffer());
}

TEST(HandoffChannel, StopEndsAWaitingReceiver) {
  HandoffChannel channel;
  bool received = true;
  std::jthread receiver([&](std::stop_token stop) { received = channel.Receive(stop); });
  // Most likely waiting by now; a stop must release it without a value either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  receiver.request_stop();
  receiver.join();
  EXPECT_FALSE(received);
  // A stopped receiver no longer waits, so later offers are dropped.
  EXPECT_FALSE(channel.TryOffer());
}

}  // namespace
}  // namespace kw::runtime
