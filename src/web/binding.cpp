/*
 * Converts single query strings into record fields for BindQuery. Strings are copied unchanged, an
 * empty string gives 0 or false, and any other text must be a decimal integer or one of twelve
 * boolean spellings. On failure the returned text quotes the bad input.
 */
#include "web/binding.hpp"

#include "runtime/decimal.hpp"

namespace kw::web {

std::optional<std::string> ConvertField(const std::string& text, std::string& field) {
  field = text;
  return std::nullopt;
}

std::optional<std::string> ConvertField(const std::string& text, long long& field) {
  if (text.empty()) {
    field = 0;
    return std::nullopt;
  }
  long long value = 0;
  if (!runtime::ParseDecimal(text, value)) return "parsing \"" + text + "\": invalid syntax";
  field = value;
  return std::nullopt;
}

std::optional<std::string> ConvertField(const std::string& text, bool& field) {
  // Matched exactly, so spellings such as "yes" or "TRUE " fail.
  static const std::array<const char*, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
  static const std::array<const char*, 6> kFalse = {"0", "f", "F", "FALSE", "false", "False"};
  if (text.empty()) {
    field = false;
    return std::nullopt;
  }
  for (const char* spelling : kTrue) {
    if (text == spelling) {
      field = true;
      return std::nullopt;
    }
  }
  for (const char* spelling : kFalse) {
    if (text == spelling) {
      field = false;
      return std::nullopt;
    }
  }
  return "parsing \"" + text + "\": invalid syntax";
}

}  // namespace kw::web
