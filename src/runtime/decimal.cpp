/*
 * Parses signed decimal text into a long long, rejecting anything outside its range instead of
 * wrapping.
 */
#include "runtime/decimal.hpp"

#include <limits>

namespace kw::runtime {

bool ParseDecimal(std::string_view text, long long& out) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  unsigned long long magnitude = 0;
  // A negative number may reach one past the largest positive value, so "-9223372036854775808"
  // parses while "9223372036854775808" fails.
  const unsigned long long limit = negative ? static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1
                                            : static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tests magnitude*10+digit <= limit without overflow: dividing first keeps every step inside
    // the unsigned range.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  out = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
  return true;
}

}  // namespace kw::runtime
