#include "runtime/duration_text.hpp"

#include <fmt/format.h>

#include "runtime/decimal.hpp"

namespace kw::runtime {

std::string StrConvertTime(std::string_view seconds_text) {
  long long seconds = 0;
  if (!ParseDecimal(seconds_text, seconds)) seconds = 0;
  // C++ division truncates toward zero and the remainder keeps the sign, as the text form wants.
  long long hours = seconds / 3600;
  long long minutes = seconds / 60 - hours * 60;
  return fmt::format("{:6}小时{:02}分{:02}秒", hours, minutes, seconds % 60);
}

}  // namespace kw::runtime
