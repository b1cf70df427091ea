/*
 * Tests BindQuery on a struct described with Boost.Describe, whose FormFields tags give each
 * member its query name and whether it is required, in the order Name, Count, Flag. It covers
 * accepted and rejected boolean and integer spellings, and keeps conversion errors apart from
 * validation failures. It also checks that absent fields keep their preset values.
 */
#include "web/binding.hpp"

#include <gtest/gtest.h>

#include <boost/describe/class.hpp>

namespace kw::web {

struct SampleForm {
  std::string Name;
  long long Count = 7;
  bool Flag = true;
};
BOOST_DESCRIBE_STRUCT(SampleForm, (), (Name, Count, Flag))
template <>
struct FormFields<SampleForm> {
  // The tags match the described members by position: "name" is required and binds Name, "count"
  // binds Count, "isFlag" binds Flag.
  static constexpr std::array tags{FieldTag{"name", true}, FieldTag{"count"}, FieldTag{"isFlag"}};
};

namespace {

TEST(Binding, BooleanSpellings) {
  struct Row {
    const char* text;
    bool ok;
    bool value;
  } rows[] = {{"1", true, true},    {"t", true, true},      {"T", true, true},      {"TRUE", true, true},
              {"true", true, true}, {"True", true, true},   {"0", true, false},     {"f", true, false},
              {"F", true, false},   {"FALSE", true, false}, {"false", true, false}, {"False", true, false},
              {"", true, false},    {"yes", false, false},  {"tRUE", false, false}, {"2", false, false}};
  for (const auto& row : rows) {
    SampleForm form;
    // Supplying a name satisfies the required rule, so only the conversion under test can fail.
    auto err = BindQuery(QueryValues{{"name", "x"}, {"isFlag", row.text}}, form);
    EXPECT_EQ(!err, row.ok) << row.text;
    if (row.ok) {
      EXPECT_EQ(form.Flag, row.value) << row.text;
    } else {
      EXPECT_TRUE(err->failures.empty()) << "a conversion failure is not a validation failure";
    }
  }
}

TEST(Binding, Integers) {
  struct Row {
    const char* text;
    bool ok;
    long long value;
  } rows[] = {{"42", true, 42},  {"-3", true, -3},   {"+5", true, 5},   {"", true, 0},
              {"abc", false, 0}, {"0x10", false, 0}, {"1.5", false, 0}, {"99999999999999999999", false, 0}};
  for (const auto& row : rows) {
    SampleForm form;
    auto err = BindQuery(QueryValues{{"name", "x"}, {"count", row.text}}, form);
    EXPECT_EQ(!err, row.ok) << row.text;
    if (row.ok) {
      EXPECT_EQ(form.Count, row.value) << row.text;
    } else {
      EXPECT_NE(err->message.find(row.text), std::string::npos);
    }
  }
}

TEST(Binding, AbsentFieldsKeepPresetsAndRequiredMeansNotEmpty) {
  SampleForm form;
  // With an empty query only Name fails, under the "required" rule; Count and Flag are optional.
  auto err = BindQuery(QueryValues{}, form);
  ASSERT_TRUE(err);
  ASSERT_EQ(err->failures.size(), 1u);
  EXPECT_EQ(err->failures[0].field, "Name");
  EXPECT_EQ(err->failures[0].rule, "required");

  SampleForm empty_name;
  // A name given but empty still counts as missing.
  err = BindQuery(QueryValues{{"name", ""}}, empty_name);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->failures.size(), 1u);

  SampleForm kept;
  kept.Name = "preset";
  // "Count" does not match the tag "count", so it is ignored; the preset Name satisfies the
  // required rule and all three fields keep their values.
  EXPECT_FALSE(BindQuery(QueryValues{{"Count", "9"}}, kept));  // query names are exact
  EXPECT_EQ(kept.Name, "preset");
  EXPECT_EQ(kept.Count, 7);
  EXPECT_TRUE(kept.Flag);
}

}  // namespace
}  // namespace kw::web
