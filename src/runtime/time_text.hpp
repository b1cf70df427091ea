#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kw::runtime {

using WallTime = std::chrono::system_clock::time_point;

/// "2024-01-31 14:05:09" in local time: activity rows, replies.
std::string LocalDateTime(WallTime t);
/// "20240131 14:05:09" in local time: activity log lines.
std::string LocalCompactStamp(WallTime t);
/// "2024-03-01 08:30:05.25+08:00": local time with the fraction (no trailing zeros) and the zone offset.
std::string LocalTimeWithZone(WallTime t);
/// "Wed, 31 Jan 2024 14:05:09 GMT".
std::string HttpDate(WallTime t);
/// Seconds since 1970 of an HTTP date as HttpDate writes it; nothing for any other text.
std::optional<long long> ParseHttpDate(std::string_view text);

}  // namespace kw::runtime
