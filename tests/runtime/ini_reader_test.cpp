/*
 * Drives ParseIni over small INI texts and reads the results back through Raw, Value, Int and
 * String. A table of cases pins down the syntax: case-insensitive names, quoting, comments, line
 * continuation, merged sections and %(name)s references to other keys. Further tests cover three
 * things: rejecting the whole file on any bad line, the cap on reference replacements, and typed
 * reads with a fallback.
 */
#include "runtime/ini_reader.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace kw::runtime {
namespace {

// One table row: the text to parse, then the section and key to look up. An empty section names
// the default section, which holds keys before any header and any key under [DeFault].
struct ValueCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  std::optional<std::string> expected;  // nullopt: the key is absent
  friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
};

class IniValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(IniValueTest, ReadsValue) {
  const auto& c = GetParam();
  auto file = ParseIni(c.text);
  ASSERT_TRUE(file.ok()) << file.error().message;
  // Raw tells presence apart from an empty value: it is null only for an absent key, while Value
  // gives the resolved text, which may be empty.
  const std::string* raw = file->Raw(c.section, c.key);
  if (!c.expected) {
    EXPECT_EQ(raw, nullptr);
    return;
  }
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(file->Value(c.section, c.key), *c.expected);
}

// Some rows need a trace. In Continuation, a trailing backslash joins the next line after its
// leading blanks are stripped, so "one " + "two" + "three" gives "one twothree". In
// ContinuationKeepsComment, the ; and # of a continued value are kept. In
// SelfReferenceUsesDefault, %(k)s in [s] resolves to the default section's d rather than to
// itself.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniValueTest,
    testing::Values(ValueCase{"Plain", "[http]\nport = 8080\n", "http", "port", "8080"},
                    ValueCase{"ByteOrderMark", "\xEF\xBB\xBFkey=v\n", "", "key", "v"},
                    ValueCase{"CaseInsensitiveNames", "[HTTP]\nPort=1\n", "http", "port", "1"},
                    ValueCase{"LookupInAnyCase", "[http]\nport=1\n", "Http", "PORT", "1"},
                    ValueCase{"ColonDelimiter", "a: b\n", "", "a", "b"},
                    ValueCase{"FirstDelimiterWins", "a = b:c=d\n", "", "a", "b:c=d"},
                    ValueCase{"LeadingWhiteSpaceIgnored", "   \t[s]\n   k = v\n", "s", "k", "v"},
                    ValueCase{"HashAndSemicolonComments", "# c\n; c\nk=v\n", "", "k", "v"},
                    ValueCase{"InlineComment", "[http]\nport = 8080 ; remark\n", "http", "port", "8080"},
                    ValueCase{"InlineHashComment", "k = a b # note\n", "", "k", "a b"},
                    ValueCase{"DoubleQuotesRemoved", "k = \"8080\"\n", "", "k", "8080"},
                    ValueCase{"SingleQuotesRemoved", "k = 'x y'\n", "", "k", "x y"},
                    ValueCase{"InnerQuoteKeepsQuotes", "k = \"a\"b\"\n", "", "k", "\"a\"b\""},
                    ValueCase{"QuotedKeyName", "\"a=b\" = c\n", "", "a=b", "c"},
                    ValueCase{"BackQuotedKeyName", "`a:b` : c\n", "", "a:b", "c"},
                    ValueCase{"TripleQuotedKeyName", "\"\"\"x=y\"\"\" = z\n", "", "x=y", "z"},
                    ValueCase{"TripleQuotedValueVerbatim", "k = \"\"\"a # not a comment \"\"\"\n", "", "k",
                              "a # not a comment "},
                    ValueCase{"TripleQuotedMultiLine", "k = \"\"\"first\n  second\nthird\"\"\" \n", "", "k",
                              "first\n  second\nthird"},
                    ValueCase{"BackQuotedMultiLine", "k = `one\ntwo` trailing\n", "", "k", "one\ntwo"},
                    ValueCase{"BackQuoteUpToLastOnLine", "k = `a`b` # c\n", "", "k", "a`b"},
                    ValueCase{"Continuation", "k = one \\\n   two\\\n three\nnext = x\n", "", "k", "one twothree"},
                    ValueCase{"ContinuationKeepsComment", "k = a;\\\n b # c\n", "", "k", "a;b # c"},
                    ValueCase{"ContinuationStopsAtEmptyLine", "k = a\\\n\nother = b\n", "", "other", "b"},
                    ValueCase{"EmptyValue", "k =\n", "", "k", ""},
                    ValueCase{"LaterValueWins", "k=1\nk=2\n", "", "k", "2"},
                    ValueCase{"RepeatedSectionsMerge", "[s]\na=1\n[t]\n[s]\nb=2\n", "s", "a", "1"},
                    ValueCase{"DefaultSectionContinues", "a=1\n[s]\n[DeFault]\nb=2\n", "", "b", "2"},
                    ValueCase{"SectionNameUpToLastBracket", "[a]b]\nk=v\n", "a]b", "k", "v"},
                    ValueCase{"CrLfLines", "[s]\r\nk = v\r\n", "s", "k", "v"},
                    ValueCase{"Reference", "[s]\nhome=/h\npath=%(home)s/x\n", "s", "path", "/h/x"},
                    ValueCase{"ReferenceFromDefault", "root=/r\n[s]\npath=%(root)s/x\n", "s", "path", "/r/x"},
                    ValueCase{"SelfReferenceUsesDefault", "k=d\n[s]\nk=%(k)s!\n", "s", "k", "d!"},
                    ValueCase{"ChainedReferences", "a=%(b)s\nb=%(c)s\nc=end\n", "", "a", "end"},
                    ValueCase{"UnknownReferenceLeftAsWritten", "a=%(none)s\n", "", "a", "%(none)s"},
                    ValueCase{"AbsentKey", "[s]\nk=v\n", "s", "other", std::nullopt},
                    ValueCase{"AbsentSection", "k=v\n", "nope", "k", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Each of these texts has one bad piece: a line that is neither section, key nor comment, an
// unclosed bracket or quote, or an empty key. Any one of them makes ParseIni fail as a whole
// rather than keep the lines read so far.
TEST(IniReader, MalformedLineEmptiesTheWholeFile) {
  for (const char* text : {"[http]\nport=1\njust words\n", "[unclosed\nk=v\n", "k = \"\"\"never closed\nmore\n",
                           "\"key never closed = v\n", "=v\n"}) {
    EXPECT_FALSE(ParseIni(text).ok()) << text;
  }
}

// Each replacement inserts the raw text x%(a)s again, so after n replacements the value is n+1 x's
// followed by a reference still unresolved.
TEST(IniReader, ReferenceReplacementsAreBounded) {
  auto file = ParseIni("a=x%(a)s\n");
  ASSERT_TRUE(file.ok());
  // A self-reference in the default section grows by one "x" per replacement and stops at the limit.
  std::string value = file->Value("", "a");
  EXPECT_EQ(value, std::string(IniFile::kMaxReferenceReplacements + 1, 'x') + "%(a)s");
}

// After six doublings, which take 63 replacements, the value holds 64 references. Replacing 36
// more, each turning one into two, leaves 28 + 72 = 100 references, all left as written.
TEST(IniReader, EveryOccurrenceCountsTowardsTheLimit) {
  // Each step would double the references; counting each one stops at 1+2+4+8+16+32+36 = 99.
  auto file = ParseIni("d=%(n)s\nn=%(n)s%(n)s\n");
  ASSERT_TRUE(file.ok());
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "%(n)s";
  EXPECT_EQ(file->Value("", "d"), expected);
}

// Int returns the default 10008 for hex, empty, non-numeric, overflowing and absent values. It
// accepts a leading sign, drops quotes and inline comments, and resolves references first, so ref
// reads as 8080.
TEST(IniReader, TypedReads) {
  auto file = ParseIni(
      "[http]\nport=8080 ; remark\nhex=0x1F\nempty=\nsigned=-12\nplus=+7\nquoted=\"9\"\nwords=abc\n"
      "huge=99999999999999999999\nref=%(port)s\n");
  ASSERT_TRUE(file.ok());
  struct Row {
    const char* key;
    long long expected;
  } rows[] = {{"port", 8080}, {"hex", 10008},   {"empty", 10008}, {"signed", -12},    {"plus", 7},
              {"quoted", 9},  {"words", 10008}, {"huge", 10008},  {"missing", 10008}, {"ref", 8080}};
  for (const auto& row : rows) EXPECT_EQ(file->Int("http", row.key, 10008), row.expected) << row.key;
  // String treats an empty value like an absent one and returns the fallback, while a non-numeric
  // value is returned as is.
  EXPECT_EQ(file->String("http", "empty", "fallback"), "fallback");
  EXPECT_EQ(file->String("http", "words", "fallback"), "abc");
}

}  // namespace
}  // namespace kw::runtime
