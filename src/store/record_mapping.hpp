/*
 * Maps a record struct described with Boost.Describe onto a table. Columns and ColumnList turn its
 * public members, in declaration order, into column names; BindFields binds them in that same
 * order, and ReadFields reads them back by column position. Each use therefore depends on the SQL
 * listing columns exactly as ColumnList does.
 */
#pragma once

#include <array>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "store/database.hpp"

namespace kw::store {

/// Column name of a field: lower case, "_" before an inner capital that starts a word (IsRecord ->
/// is_record; ID and Id -> id).
inline std::string ColumnName(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    // For example "HTTPServer" gets "_" before the S, because the P before it is upper case and
    // the e after it is lower case, which gives "http_server".
    if (i > 0 && std::isupper(static_cast<unsigned char>(c))) {
      const bool prev_lower = std::islower(static_cast<unsigned char>(field[i - 1])) ||
                              std::isdigit(static_cast<unsigned char>(field[i - 1]));
      const bool next_lower = i + 1 < field.size() && std::islower(static_cast<unsigned char>(field[i + 1]));
      if (prev_lower || (next_lower && std::isupper(static_cast<unsigned char>(field[i - 1])))) out += '_';
    }
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

/// Column names of a described record, in declaration order.
template <class T>
const std::vector<std::string>& Columns() {
  // This is computed once per record type on first use and then shared.
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> names;
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
        [&](auto member) { names.push_back(ColumnName(member.name)); });
    return names;
  }();
  return columns;
}

/// "\"a\",\"b\"" for a record's columns.
template <class T>
std::string ColumnList() {
  std::string out;
  // For User this gives "id","username","password","role","reserve1","reserve2", each in double
  // quotes and separated by commas.
  for (const auto& c : Columns<T>()) out += (out.empty() ? "\"" : ",\"") + c + "\"";
  return out;
}

template <class T>
void BindFields(Statement& statement, const T& record) {
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
      [&](auto member) { statement.Bind(record.*member.pointer); });
}

template <class T>
T ReadFields(const Statement& statement) {
  T record{};
  // The count starts at 0 because result columns are numbered from 0, while bind parameters start
  // at 1.
  int column = 0;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>([&](auto member) {
    auto& field = record.*member.pointer;
    using Field = std::remove_reference_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, std::string>) {
      field = statement.Text(column);
    } else if constexpr (std::is_same_v<Field, bool>) {
      field = statement.Int(column) != 0;
    } else if constexpr (std::is_same_v<Field, std::optional<bool>>) {
      field = statement.IsNull(column) ? std::nullopt : std::optional<bool>(statement.Int(column) != 0);
    } else {
      // Any other member type, such as long long, is read as a 64-bit integer.
      field = statement.Int(column);
    }
    ++column;
  });
  return record;
}

}  // namespace kw::store
