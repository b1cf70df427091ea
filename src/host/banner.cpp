#include "host/banner.hpp"

#include <cstddef>
#include <sstream>
#include <vector>

namespace kw::embedded {
extern const unsigned char kStandardFont[];
extern const std::size_t kStandardFontSize;
}  // namespace kw::embedded

namespace kw::host {
namespace {

constexpr int kFirstChar = 32;
constexpr int kLastChar = 126;

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

/// A glyph row loses its end mark: the last character, repeated at the end.
std::string_view StripEndMark(std::string_view row) {
  while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
  if (row.empty()) return row;
  char mark = row.back();
  while (!row.empty() && row.back() == mark) row.remove_suffix(1);
  return row;
}

}  // namespace

Result<std::string> RenderFiglet(std::string_view font, std::string_view text) {
  auto lines = SplitLines(font);
  if (lines.empty() || lines[0].substr(0, 5) != "flf2a" || lines[0].size() < 6) {
    return Error{"not a FIGlet font"};
  }
  const char hard_blank = lines[0][5];
  std::istringstream header{std::string(lines[0].substr(6))};
  int height = 0, baseline = 0, max_length = 0, old_layout = 0, comment_lines = 0;
  if (!(header >> height >> baseline >> max_length >> old_layout >> comment_lines) || height <= 0) {
    return Error{"bad FIGlet header"};
  }
  const size_t first_glyph = 1 + static_cast<size_t>(comment_lines);
  const size_t glyphs = kLastChar - kFirstChar + 1;
  if (lines.size() < first_glyph + glyphs * static_cast<size_t>(height)) return Error{"FIGlet font is truncated"};

  std::string out;
  for (int row = 0; row < height; ++row) {
    std::string line;
    for (char c : text) {
      int code = static_cast<unsigned char>(c);
      if (code < kFirstChar || code > kLastChar) continue;
      line += StripEndMark(lines[first_glyph + static_cast<size_t>(code - kFirstChar) * height + row]);
    }
    for (char& c : line) {
      if (c == hard_blank) c = ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (row >= baseline && line.empty()) continue;
    out += line;
    out += '\n';
  }
  return out;
}

std::string_view StandardFont() {
  return {reinterpret_cast<const char*>(embedded::kStandardFont), embedded::kStandardFontSize};
}

std::string Banner() {
  auto rendered = RenderFiglet(StandardFont(), "Kestrelwatch");
  return rendered ? *rendered : std::string("Kestrelwatch\n");
}

}  // namespace kw::host
