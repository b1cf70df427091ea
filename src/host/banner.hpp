#pragma once

#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace kw::host {

/// Renders text in a FIGlet font at full width: hard blanks as blanks, trailing blanks removed,
/// blank rows below the baseline left out. Each row ends with a line feed.
Result<std::string> RenderFiglet(std::string_view font, std::string_view text);

/// The FIGlet "standard" font embedded at build time.
std::string_view StandardFont();

/// "Kestrelwatch" in the embedded "standard" font.
std::string Banner();

}  // namespace kw::host
