/*
 * Converts UTC calendar fields to a system_clock time through timegm, which unlike mktime ignores
 * the local time zone. tm counts years from 1900 and months from 0, hence the subtractions.
 */
#pragma once

#include <chrono>
#include <ctime>

namespace kw::test {

/// A UTC moment given as calendar fields.
inline std::chrono::system_clock::time_point UtcTime(int year, int month, int day, int hour, int minute = 0,
                                                     int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return std::chrono::system_clock::from_time_t(::timegm(&tm));
}

}  // namespace kw::test
