#pragma once

#include <string_view>

namespace kw::runtime {

/// Parses a plain decimal integer with an optional sign; false for anything else or overflow.
bool ParseDecimal(std::string_view text, long long& out);

}  // namespace kw::runtime
