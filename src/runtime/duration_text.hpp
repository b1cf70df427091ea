#pragma once

#include <string>
#include <string_view>

namespace kw::runtime {

/// A number of seconds as "%6d小时%02d分%02d秒"; anything that is not a decimal integer counts as 0.
std::string StrConvertTime(std::string_view seconds_text);

}  // namespace kw::runtime
