/*
 * Turns INI text into an IniFile of sections, each mapping lower-cased key names to raw values,
 * and reads values back with `%(name)s` references filled in. Parser splits the text into line
 * views once. It then walks them with one cursor, which the readers for quoted and
 * backslash-continued values also advance. A section header sets where later keys go, and
 * "default" is folded into the unnamed section. Value resolves references in the same section
 * first and then in the unnamed one, within a fixed replacement budget.
 */
#include "runtime/ini_reader.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "runtime/decimal.hpp"
#include "runtime/text.hpp"

namespace kw::runtime {
namespace {

// Tests the ASCII whitespace set directly, so any char value, including a negative one, is
// accepted and the locale plays no part.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}
std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

/// A value enclosed in exactly one pair of `q` loses the pair.
bool HasEnclosingQuotes(std::string_view s, char q) {
  // The first `q` after the opening one must be the last character: `"a"` gives 1 == 3 - 2 and is
  // unquoted, while `"a"b"` gives 1 != 3 and stays as written.
  return s.size() >= 2 && s.front() == q && s.back() == q && s.substr(1).find(q) == s.size() - 2;
}

// Line views point into the text given to the constructor, so that text must outlive Parse; values
// are copied into the IniFile.
class Parser {
 public:
  explicit Parser(std::string_view text) {
    if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    size_t pos = 0;
    // A trailing line feed adds no empty last line: "a\nb" gives two lines, "a\n" gives one, and
    // empty text gives none.
    while (pos <= text.size()) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string_view::npos) {
        if (pos < text.size()) lines_.push_back(StripCr(text.substr(pos)));
        break;
      }
      lines_.push_back(StripCr(text.substr(pos, nl - pos)));
      pos = nl + 1;
    }
  }

  Result<IniFile> Parse() {
    IniFile file;
    auto& sections = file.mutable_sections();
    std::string section;  // the default section
    // Creating the unnamed section up front means sections() holds "" even when no key lies
    // outside a header.
    sections[section];
    while (next_ < lines_.size()) {
      std::string_view line = TrimLeft(lines_[next_++]);
      if (line.empty() || line.front() == '#' || line.front() == ';') continue;
      if (line.front() == '[') {
        // The last ']' closes the name, text after it is ignored, and the name is not trimmed: "[
        // a ]" names " a ".
        size_t close = line.rfind(']');
        if (close == std::string_view::npos) return Error{"unclosed section: " + std::string(line)};
        section = AsciiLower(line.substr(1, close - 1));
        if (section == "default") section.clear();
        sections[section];
        continue;
      }
      std::string key;
      size_t value_offset = 0;
      if (auto err = ReadKeyName(line, key, value_offset)) return *err;
      auto value = ReadValue(line.substr(value_offset));
      if (!value) return value.error();
      sections[section][AsciiLower(key)] = std::move(*value);
    }
    return file;
  }

 private:
  static std::string_view StripCr(std::string_view s) {
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
  }

  static Status ReadKeyName(std::string_view line, std::string& key, size_t& value_offset) {
    std::string_view quote;
    // A triple quote counts only on a line longer than six characters; shorter lines starting with
    // '"' take the single-quote branch.
    if (line.size() > 6 && StartsWith(line, "\"\"\"")) {
      quote = "\"\"\"";
    } else if (line.front() == '"') {
      quote = "\"";
    } else if (line.front() == '`') {
      quote = "`";
    }
    if (!quote.empty()) {
      size_t close = line.find(quote, quote.size());
      if (close == std::string_view::npos) return Fail("missing closing key quote: " + std::string(line));
      // The delimiter is looked for only after the closing quote, and whatever lies between them
      // is dropped.
      size_t delim = line.find_first_of("=:", close + quote.size());
      if (delim == std::string_view::npos) return Fail("key-value delimiter not found: " + std::string(line));
      key = std::string(Trim(line.substr(quote.size(), close - quote.size())));
      value_offset = delim + 1;
      return std::nullopt;
    }
    // An unquoted key ends at the first '=' or ':', so those characters can appear in the value
    // but never in the key.
    size_t delim = line.find_first_of("=:");
    if (delim == std::string_view::npos) return Fail("key-value delimiter not found: " + std::string(line));
    if (delim == 0) return Fail("empty key name: " + std::string(line));
    key = std::string(Trim(line.substr(0, delim)));
    value_offset = delim + 1;
    return std::nullopt;
  }

  Result<std::string> ReadValue(std::string_view raw) {
    std::string_view v = TrimLeft(raw);
    if (v.empty()) return std::string();

    std::string_view quote;
    // Only a triple double quote or a backtick opens a value that may span lines; a value of
    // exactly three double quotes is kept literally.
    if (v.size() > 3 && StartsWith(v, "\"\"\"")) {
      quote = "\"\"\"";
    } else if (v.front() == '`') {
      quote = "`";
    }
    if (!quote.empty()) return ReadQuoted(v, quote);

    v = TrimRight(v);
    // A trailing backslash hands over to ReadContinued before comment stripping and quote removal,
    // so neither applies to continued values.
    if (v.back() == '\\') return ReadContinued(v.substr(0, v.size() - 1));

    // The first '#' or ';' anywhere cuts the value, even inside double or single quotes: `"a#b"`
    // becomes `"a`.
    size_t comment = v.find_first_of("#;");
    if (comment != std::string_view::npos) v = Trim(v.substr(0, comment));
    if (HasEnclosingQuotes(v, '"') || HasEnclosingQuotes(v, '\'')) v = v.substr(1, v.size() - 2);
    return std::string(v);
  }

  /// Verbatim text up to the last closing quote, over as many lines as it takes.
  Result<std::string> ReadQuoted(std::string_view v, std::string_view quote) {
    std::string_view rest = v.substr(quote.size());
    // The last quote on the opening line closes the value: for """abc""" the rest is abc""", whose
    // last triple quote is at 3, giving abc.
    size_t close = rest.rfind(quote);
    if (close != std::string_view::npos) return std::string(rest.substr(0, close));
    std::string value(rest);
    value += '\n';
    while (next_ < lines_.size()) {
      std::string_view line = lines_[next_++];
      close = line.rfind(quote);
      if (close != std::string_view::npos) {
        value.append(line.substr(0, close));
        return value;
      }
      value.append(line);
      value += '\n';
    }
    return Error{"missing closing value quote: " + std::string(v)};
  }

  /// Joins trimmed lines while each ends in a backslash; an empty line ends the value.
  std::string ReadContinued(std::string_view first) {
    std::string value(first);
    while (next_ < lines_.size()) {
      // Continued lines are trimmed and appended with no separator, so blanks before the backslash
      // separate the words: "one \" followed by "two" gives "one two".
      std::string_view line = Trim(lines_[next_++]);
      if (line.empty()) break;
      value.append(line);
      if (value.back() != '\\') break;
      value.pop_back();
    }
    return value;
  }

  std::vector<std::string_view> lines_;
  size_t next_ = 0;
};

/// Finds the first `%(name)s`; returns npos when there is none.
size_t FindReference(const std::string& value, std::string& name, size_t& length) {
  for (size_t start = value.find("%("); start != std::string::npos; start = value.find("%(", start + 1)) {
    size_t close = value.find(')', start + 2);
    if (close == std::string::npos) return std::string::npos;
    // The name must be non-empty and ')' must be followed directly by 's': for "x%(a)s" start is
    // 1, close is 4, the name is "a" and length is 5.
    if (close > start + 2 && close + 1 < value.size() && value[close + 1] == 's') {
      name = value.substr(start + 2, close - start - 2);
      length = close + 2 - start;
      return start;
    }
  }
  return std::string::npos;
}

/// Replaces up to `limit` occurrences of `from`, left to right, never inside inserted text;
/// returns how many it replaced.
int ReplaceUpTo(std::string& text, const std::string& from, const std::string& to, int limit) {
  int replaced = 0;
  for (size_t pos = text.find(from); pos != std::string::npos && replaced < limit;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
    ++replaced;
  }
  return replaced;
}

}  // namespace

const std::string* IniFile::Raw(std::string_view section, std::string_view key) const {
  auto s = sections_.find(AsciiLower(section));
  if (s == sections_.end()) return nullptr;
  auto k = s->second.find(AsciiLower(key));
  return k == s->second.end() ? nullptr : &k->second;
}

std::string IniFile::ExpandReferences(std::string_view section, std::string_view key, std::string value) const {
  const std::string own_key = AsciiLower(key);
  // Every occurrence counts against the limit, so values that refer to themselves twice cannot
  // double in size on each step.
  for (int budget = kMaxReferenceReplacements; budget > 0;) {
    std::string name;
    size_t length = 0;
    size_t at = FindReference(value, name, length);
    if (at == std::string::npos) break;
    name = AsciiLower(name);
    // A key that refers to its own name skips its own section and can only resolve in the unnamed
    // one.
    const std::string* replacement = name == own_key ? nullptr : Raw(section, name);
    // If this lookup also fails, the loop ends, so any references after an unresolved one stay
    // unexpanded as well.
    if (replacement == nullptr) replacement = Raw("", name);
    // A reference to nothing stays as written.
    if (replacement == nullptr) break;
    // Every copy of this exact reference is replaced in one pass: "%(a)s-%(a)s" with a = "x"
    // becomes "x-x" and uses 2 of the budget.
    budget -= ReplaceUpTo(value, value.substr(at, length), *replacement, budget);
  }
  return value;
}

std::string IniFile::Value(std::string_view section, std::string_view key) const {
  const std::string* raw = Raw(section, key);
  if (raw == nullptr) return {};
  if (raw->find('%') == std::string::npos) return *raw;
  return ExpandReferences(section, key, *raw);
}

std::string IniFile::String(std::string_view section, std::string_view key, std::string_view fallback) const {
  std::string value = Value(section, key);
  return value.empty() ? std::string(fallback) : value;
}

long long IniFile::Int(std::string_view section, std::string_view key, long long fallback) const {
  long long out = 0;
  return ParseDecimal(Value(section, key), out) ? out : fallback;
}

Result<IniFile> ParseIni(std::string_view text) { return Parser(text).Parse(); }

Result<IniFile> LoadIniFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"open " + path + ": cannot read file"};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Error{"read " + path + ": I/O error"};
  return ParseIni(text.str());
}

}  // namespace kw::runtime
