#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace kw::runtime {

/// ASCII lower case: names of configuration keys, executables and verbs.
inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace kw::runtime
