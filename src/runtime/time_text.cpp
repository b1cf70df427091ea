/*
 * Turns wall-clock time points into three kinds of text: local date and time, local time with a
 * fraction and UTC offset, and HTTP dates in GMT. It also parses HTTP dates back into epoch
 * seconds. Local times are floored to whole seconds before conversion, and each strftime result
 * passes through a 64-byte buffer.
 */
#include "runtime/time_text.hpp"

#include <fmt/format.h>

#include <ctime>

namespace kw::runtime {
namespace {

std::tm Local(WallTime t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  // to_time_t truncates toward zero; keep whole seconds consistent with the floor used for fractions.
  if (std::chrono::system_clock::from_time_t(secs) > t) --secs;
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

std::string Format(const std::tm& tm, const char* pattern) {
  char out[64];
  // strftime returns 0 when the text does not fit, which gives an empty string.
  size_t n = std::strftime(out, sizeof out, pattern, &tm);
  return std::string(out, n);
}

}  // namespace

std::string LocalDateTime(WallTime t) { return Format(Local(t), "%Y-%m-%d %H:%M:%S"); }

std::string LocalCompactStamp(WallTime t) { return Format(Local(t), "%Y%m%d %H:%M:%S"); }

std::string LocalTimeWithZone(WallTime t) {
  std::tm tm = Local(t);
  std::string text = Format(tm, "%Y-%m-%d %H:%M:%S");
  // Example: 0.25 s past a whole second gives 250000000 ns, formatted "250000000", trimmed to "25"
  // and appended as ".25".
  auto since_second = t - std::chrono::floor<std::chrono::seconds>(t);
  long long nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_second).count();
  if (nanos > 0) {
    std::string fraction = fmt::format("{:09}", nanos);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  // tm_gmtoff is in seconds east of UTC: 19800 gives "+05:30" and -18000 gives "-05:00".
  long offset = tm.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  return text + fmt::format("{}{:02}:{:02}", sign, offset / 3600, offset % 3600 / 60);
}

std::string HttpDate(WallTime t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  gmtime_r(&secs, &tm);
  // Fixed English names keep the output independent of the locale.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon],
                     tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<long long> ParseHttpDate(std::string_view text) {
  std::tm tm{};
  const std::string copy(text);
  const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  // The whole text must match, and timegm reads the fields as UTC.
  if (end == nullptr || *end != '\0') return std::nullopt;
  return static_cast<long long>(timegm(&tm));
}

}  // namespace kw::runtime
