#pragma once

#include <array>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kw::web {

/// The query of a request: the first value of each name, percent-decoded.
using QueryValues = std::map<std::string, std::string>;

/// How a record's field is bound: its query name, and whether it must not be empty.
struct FieldTag {
  const char* query;
  bool required = false;
};

/// Specialise for every request record, with one tag per described member, in declaration order:
///   template <> struct FormFields<LoginForm> { static constexpr std::array tags{FieldTag{"username", true}, ...}; };
template <class T>
struct FormFields;

/// Why a request record could not be filled from the query.
struct BindingError {
  struct Failure {
    std::string field;  // as declared in the record
    std::string rule;   // "required"
  };
  std::vector<Failure> failures;  // a validation failure when not empty
  std::string message;            // the text of any other failure
};

/// Converts one query value to a field: "" is 0 or false; integers are decimal; booleans accept
/// 1, t, T, TRUE, true, True, 0, f, F, FALSE, false, False. Returns the error text on failure.
std::optional<std::string> ConvertField(const std::string& text, std::string& field);
std::optional<std::string> ConvertField(const std::string& text, long long& field);
std::optional<std::string> ConvertField(const std::string& text, bool& field);

/// Fills `record` from the query by its tags; absent fields keep their preset values.
template <class T>
std::optional<BindingError> BindQuery(const QueryValues& query, T& record) {
  using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
  static_assert(FormFields<T>::tags.size() == boost::mp11::mp_size<Members>::value, "one tag per field");
  std::optional<BindingError> conversion;
  std::vector<BindingError::Failure> failures;
  size_t index = 0;
  boost::mp11::mp_for_each<Members>([&](auto member) {
    const FieldTag& tag = FormFields<T>::tags[index++];
    auto& field = record.*member.pointer;
    if (auto found = query.find(tag.query); found != query.end() && !conversion) {
      if (auto err = ConvertField(found->second, field)) conversion = BindingError{{}, *err};
    }
    if constexpr (std::is_same_v<std::remove_reference_t<decltype(field)>, std::string>) {
      if (tag.required && field.empty()) failures.push_back({member.name, "required"});
    }
  });
  if (conversion) return conversion;
  if (!failures.empty()) return BindingError{std::move(failures), {}};
  return std::nullopt;
}

}  // namespace kw::web
