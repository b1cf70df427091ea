#pragma once

#include <map>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace kw::runtime {

/// One section of an INI file: lower-cased key names to raw values.
using IniSection = std::map<std::string, std::string>;

/// A parsed INI file with case-insensitive section and key names. The default section is "".
class IniFile {
 public:
  static constexpr int kMaxReferenceReplacements = 99;

  /// Raw value, or nullptr when the section or key is absent.
  const std::string* Raw(std::string_view section, std::string_view key) const;
  /// Value with `%(name)s` references replaced; empty when absent.
  std::string Value(std::string_view section, std::string_view key) const;
  /// Value, or `fallback` when absent or empty.
  std::string String(std::string_view section, std::string_view key, std::string_view fallback) const;
  /// Value as a plain decimal integer with optional sign, or `fallback` for anything else.
  long long Int(std::string_view section, std::string_view key, long long fallback) const;

  const std::map<std::string, IniSection>& sections() const { return sections_; }
  std::map<std::string, IniSection>& mutable_sections() { return sections_; }

 private:
  std::string ExpandReferences(std::string_view section, std::string_view key, std::string value) const;
  std::map<std::string, IniSection> sections_;
};

/// Parses INI text. Any malformed line fails the whole parse.
Result<IniFile> ParseIni(std::string_view text);

/// Reads and parses a file; a missing or unreadable file is an error.
Result<IniFile> LoadIniFile(const std::string& path);

}  // namespace kw::runtime
