#include "host/banner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace kw::host {
namespace {

/// figlet itself, at full width, with trailing blanks and trailing blank rows removed.
std::string FigletReference(const char* text) {
  std::string command = std::string("figlet -f standard -W -w 10000 '") + text + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string out, line;
  char buf[4096];
  while (fgets(buf, sizeof buf, pipe.get()) != nullptr) out += buf;
  std::string cleaned;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    line = out.substr(pos, nl - pos);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    cleaned += line + "\n";
    pos = nl + 1;
  }
  while (cleaned.size() >= 2 && cleaned.substr(cleaned.size() - 2) == "\n\n") cleaned.pop_back();
  return cleaned;
}

TEST(Banner, IsKestrelwatchInFiveRows) {
  std::string banner = Banner();
  EXPECT_EQ(std::count(banner.begin(), banner.end(), '\n'), 5);
  EXPECT_EQ(banner.find('$'), std::string::npos);
  EXPECT_EQ(banner.find(" \n"), std::string::npos);
}

TEST(Banner, HardBlanksPrintAsBlanksAndUsedDescendersStay) {
  // "j" and "g" reach below the baseline, so the descender row stays; "$" is the font's hard blank.
  for (const char* text : {"jog", "a $ b", "Kestrelwatch"}) {
    std::string reference = FigletReference(text);
    if (reference.empty()) GTEST_SKIP() << "figlet is not installed";
    auto rendered = RenderFiglet(StandardFont(), text);
    ASSERT_TRUE(rendered.ok());
    EXPECT_EQ(*rendered, reference) << text;
  }
}

TEST(Banner, RejectsSomethingThatIsNoFont) { EXPECT_FALSE(RenderFiglet("hello", "x").ok()); }

}  // namespace
}  // namespace kw::host
