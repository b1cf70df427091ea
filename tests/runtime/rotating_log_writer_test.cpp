/*
 * Exercises RotatingLogWriter, which appends lines to a file named by a date pattern, opens a new
 * file at each UTC midnight and keeps only the newest three matching files. A fixture gives each
 * test its own directory, a clock the test sets and a chosen time zone, and restores TZ
 * afterwards. The tests cover the day boundary in two zones, appending across writers, file mode,
 * foreign files that match the pattern, a stale lock file and pattern checks.
 */
#include "runtime/rotating_log_writer.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/utc_time.hpp"

namespace kw::runtime {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::system_clock;

/// Runs the test in a time zone and a temporary log directory, with a clock the test moves.
class RotationTest : public testing::Test {
 protected:
  // The directory name carries the process id and the test name so separate runs and tests get
  // separate files; anything left from an earlier run is removed first.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kw-rotation-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // TZ is remembered only when it was set, so TearDown can either restore it or unset it.
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
  }
  // Restoring TZ and calling tzset makes later local-time conversions stop using the test zone
  // before the next test starts.
  void TearDown() override {
    if (saved_tz_) {
      ::setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
    fs::remove_all(dir_);
  }
  static void UseZone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  static system_clock::time_point Utc(int y, int mo, int d, int h, int mi = 0) {
    return test::UtcTime(y, mo, d, h, mi);
  }
  std::shared_ptr<RotatingLogWriter> Writer() {
    // The clock lambda returns the fixture's now_, so a test moves time by assigning now_ between
    // writes; the fixture must outlive the writer.
    auto writer = RotatingLogWriter::Create((dir_ / "kestrelwatch-%Y%m%d.log").string(), [this] { return now_; });
    EXPECT_TRUE(writer.ok());
    return *writer;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  system_clock::time_point now_;
  std::optional<std::string> saved_tz_;
};

// Hours 0 to 95 from 30 January cover four UTC days, 30 January to 2 February. The file for the
// 30th is deleted so three remain, and the last one holds exactly its 24 hourly lines.
TEST_F(RotationTest, FourDaysOfHourlyLinesLeaveThreeConsecutiveFiles) {
  UseZone("UTC0");
  auto writer = Writer();
  for (int hour = 0; hour < 4 * 24; ++hour) {
    now_ = Utc(2024, 1, 30, 0) + hours(hour);
    ASSERT_FALSE(writer->Write("line\n"));
  }
  writer->Close();
  EXPECT_EQ(Files(), (std::vector<std::string>{"kestrelwatch-20240131.log", "kestrelwatch-20240201.log",
                                               "kestrelwatch-20240202.log"}));
  std::string day;
  for (int i = 0; i < 24; ++i) day += "line\n";
  EXPECT_EQ(Read("kestrelwatch-20240202.log"), day);
}

// For CST-8 (UTC+8), 30 Jan 00:00 UTC is 08:00 on 30 Jan locally, so 23:59 UTC that day still
// writes to 20240130. For EST5 (UTC-5), 31 Jan 00:00 UTC is 19:00 on 30 Jan locally, so 20240130
// lasts until 1 Feb 00:00 UTC and 20240131 follows.
TEST_F(RotationTest, NewFileAtUtcMidnightNamedAfterLocalDateOfThatMoment) {
  struct Row {
    const char* zone;
    system_clock::time_point before, after;
    const char* before_name;
    const char* after_name;
  } rows[] = {
      // East of UTC (UTC+8): the file changes at 08:00 local and carries that local day's date.
      {"CST-8", Utc(2024, 1, 30, 23, 59), Utc(2024, 1, 31, 0, 0), "kestrelwatch-20240130.log",
       "kestrelwatch-20240131.log"},
      // West of UTC (UTC-5): the file changes at 19:00 local, named after the local day that is ending.
      {"EST5", Utc(2024, 1, 31, 23, 59), Utc(2024, 2, 1, 0, 0), "kestrelwatch-20240130.log",
       "kestrelwatch-20240131.log"},
  };
  for (const auto& row : rows) {
    UseZone(row.zone);
    auto writer = Writer();
    EXPECT_EQ(fs::path(writer->FileNameAt(row.before)).filename(), row.before_name) << row.zone;
    EXPECT_EQ(fs::path(writer->FileNameAt(row.after)).filename(), row.after_name) << row.zone;
  }
}

// Two writers in turn append to the same day's file, giving both lines in order. Masked to
// permission bits, the file mode is expected to be read-write for the owner and read-only for
// group and others.
TEST_F(RotationTest, AppendsWithoutTruncatingAndWritesNothingWithoutLines) {
  UseZone("UTC0");
  now_ = Utc(2024, 3, 1, 10);
  EXPECT_TRUE(Files().empty());
  for (int run = 0; run < 2; ++run) {
    auto writer = Writer();
    ASSERT_FALSE(writer->Write("run\n"));
    writer->Close();
  }
  EXPECT_EQ(Read("kestrelwatch-20240301.log"), "run\nrun\n");
  EXPECT_EQ(fs::status(dir_ / "kestrelwatch-20240301.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// kestrelwatch-zzz.log has the pattern's shape, so with three days written there are four
// candidates. The expected set keeps the foreign file and removes 20240501, the oldest dated one.
TEST_F(RotationTest, MatchingForeignFileCountsTowardsTheThree) {
  UseZone("UTC0");
  std::ofstream(dir_ / "kestrelwatch-zzz.log") << "foreign\n";
  auto writer = Writer();
  for (int day = 0; day < 3; ++day) {
    now_ = Utc(2024, 5, 1, 12) + hours(24 * day);
    ASSERT_FALSE(writer->Write("x\n"));
  }
  writer->Close();
  EXPECT_EQ(Files(), (std::vector<std::string>{"kestrelwatch-20240502.log", "kestrelwatch-20240503.log",
                                               "kestrelwatch-zzz.log"}));
}

// A leftover _lock file beside today's name makes the clean-up fail with a "failed to rotate: "
// message on stderr. The line still reaches the new file, and no old file is deleted.
TEST_F(RotationTest, LeftoverLockFileSkipsTheCleanUpButLoggingGoesOn) {
  UseZone("UTC0");
  for (const char* old : {"kestrelwatch-20240101.log", "kestrelwatch-20240102.log", "kestrelwatch-20240103.log"}) {
    std::ofstream(dir_ / old) << "old\n";
  }
  std::ofstream(dir_ / "kestrelwatch-20240104.log_lock");
  now_ = Utc(2024, 1, 4, 1);
  auto writer = Writer();
  testing::internal::CaptureStderr();
  ASSERT_FALSE(writer->Write("new\n"));
  std::string err = testing::internal::GetCapturedStderr();
  writer->Close();
  EXPECT_EQ(err.rfind("failed to rotate: ", 0), 0u) << err;
  EXPECT_EQ(Files().size(), 5u);  // three old files, the new one and the stale lock
  EXPECT_EQ(Read("kestrelwatch-20240104.log"), "new\n");
}

// Pattern fields are checked in Create: an unknown field such as %Q and a trailing lone % both
// fail, while %% stands for a literal percent sign.
TEST(RotatingLogWriter, RejectsUnknownDateFields) {
  for (const char* pattern : {"/tmp/x-%Q.log", "/tmp/x-%"}) {
    EXPECT_FALSE(RotatingLogWriter::Create(pattern).ok()) << pattern;
  }
  EXPECT_TRUE(RotatingLogWriter::Create("/tmp/100%%-%Y%m%d.log").ok());
}

}  // namespace
}  // namespace kw::runtime
