#pragma once

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace kw::web {

enum class JsonStyle { kCompact, kIndented };

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

/// The API's JSON text: compact, or indented by four spaces; invalid UTF-8 replaced by U+FFFD;
/// "<", ">" and "&" written as \u003c, \u003e and \u0026. Maps (nlohmann::json objects) list their
/// keys in byte order; records (nlohmann::ordered_json from RecordJson) in declaration order.
std::string RenderJson(const nlohmann::json& value, JsonStyle style);
std::string RenderJson(const nlohmann::ordered_json& value, JsonStyle style);

template <class T>
nlohmann::ordered_json RecordJson(const T& record);

namespace detail {
template <class T>
nlohmann::ordered_json FieldJson(const T& value) {
  if constexpr (boost::describe::has_describe_members<T>::value) {
    return RecordJson(value);
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  } else {
    return nlohmann::ordered_json(value);
  }
}
}  // namespace detail

/// A described record as a JSON object: field names as keys, in declaration order.
template <class T>
nlohmann::ordered_json RecordJson(const T& record) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
      [&](auto member) { out[member.name] = detail::FieldJson(record.*member.pointer); });
  return out;
}

}  // namespace kw::web
