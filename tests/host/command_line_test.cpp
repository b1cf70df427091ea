/*
 * Checks ParseCommandLine against a table of argument lists and then checks the usage text on its
 * own. Each row gives the outcome, the config path, the leftover arguments, the verb ControlVerb
 * derives and the error text. The rows show that options are read only until the first plain word,
 * a "--" or a lone "-". From there on, everything is handed back unparsed as arguments.
 */
#include "host/command_line.hpp"

#include <gtest/gtest.h>

namespace kw::host {
namespace {

using Outcome = CommandLine::Outcome;

// One table row: rest is the expected parsed.args and verb the expected ControlVerb result, and
// both count only when outcome is kRun. PrintTo makes gtest show the row's name on failure instead
// of its bytes.
struct Case {
  const char* name;
  std::vector<std::string> args;
  Outcome outcome;
  std::string config;
  std::vector<std::string> rest;
  std::string verb;
  std::string error;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Parses) {
  const auto& c = GetParam();
  CommandLine parsed = ParseCommandLine(c.args);
  EXPECT_EQ(parsed.outcome, c.outcome);
  EXPECT_EQ(parsed.error, c.error);
  // Config, args and verb carry meaning only for a run, so help and error rows stop after the
  // error check.
  if (c.outcome != Outcome::kRun) return;
  EXPECT_EQ(parsed.config, c.config);
  EXPECT_EQ(parsed.args, c.rest);
  EXPECT_EQ(ControlVerb(parsed), c.verb);
}

// The last argument turns each row's name into the test name, so names must be plain identifiers.
// The rows show that ControlVerb lower-cases install and uninstall but yields an empty verb for
// restart and for unknown words. They also show that option names match case-sensitively and that
// "--" itself is consumed.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    testing::Values(
        Case{"Nothing", {}, Outcome::kRun, "", {}, "", ""},
        Case{"OneDashNextArgument", {"-config", "a.ini"}, Outcome::kRun, "a.ini", {}, "", ""},
        Case{"TwoDashesEquals", {"--config=b.ini", "install"}, Outcome::kRun, "b.ini", {"install"}, "install", ""},
        Case{"OneDashEquals", {"-config=c.ini"}, Outcome::kRun, "c.ini", {}, "", ""},
        Case{"EmptyValueAfterEquals", {"-config="}, Outcome::kRun, "", {}, "", ""},
        Case{"VerbLowerCased", {"InStAlL"}, Outcome::kRun, "", {"InStAlL"}, "install", ""},
        Case{"OptionAfterVerbIsAnArgument",
             {"install", "-config", "x.ini"},
             Outcome::kRun,
             "",
             {"install", "-config", "x.ini"},
             "install",
             ""},
        Case{"RestartRuns", {"restart"}, Outcome::kRun, "", {"restart"}, "", ""},
        Case{"UnknownWordRuns", {"serve", "stop"}, Outcome::kRun, "", {"serve", "stop"}, "", ""},
        Case{"DoubleDashEndsOptions", {"--", "-config"}, Outcome::kRun, "", {"-config"}, "", ""},
        Case{"LoneDashIsAnArgument", {"-", "stop"}, Outcome::kRun, "", {"-", "stop"}, "", ""},
        Case{"EveryVerb", {"UNINSTALL"}, Outcome::kRun, "", {"UNINSTALL"}, "uninstall", ""},
        Case{"ShortHelp", {"-h"}, Outcome::kHelp, "", {}, "", ""},
        Case{"LongHelp", {"--help"}, Outcome::kHelp, "", {}, "", ""},
        Case{"UnknownOption", {"-x"}, Outcome::kError, "", {}, "", "flag provided but not defined: -x"},
        Case{"MissingValue", {"-config"}, Outcome::kError, "", {}, "", "flag needs an argument: -config"},
        Case{"ThreeDashes", {"---config"}, Outcome::kError, "", {}, "", "bad flag syntax: ---config"},
        Case{"OptionNamesAreExact",
             {"-Config", "a"},
             Outcome::kError,
             "",
             {},
             "",
             "flag provided but not defined: -Config"}),
    [](const auto& info) { return info.param.name; });

TEST(CommandLine, UsageListsTheOption) {
  EXPECT_EQ(UsageText("kestrelwatch"), "Usage of kestrelwatch:\n  -config string\n    \tconfigure file path\n");
}

}  // namespace
}  // namespace kw::host
