/*
 * Turns a JSON value into reply text: the nlohmann dump does the layout and the UTF-8 repair, then
 * a single pass rewrites three characters as Unicode escapes. Both public overloads share the one
 * template.
 */
#include "web/json_reply.hpp"

namespace kw::web {
namespace {

template <class Json>
std::string Render(const Json& value, JsonStyle style) {
  // Indent 4 gives the indented style and -1 gives one line; ensure_ascii is false, so valid
  // non-ASCII text stays raw UTF-8.
  std::string text =
      value.dump(style == JsonStyle::kIndented ? 4 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
  // "<", ">" and "&" can only occur inside strings, so escaping them everywhere is safe.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string RenderJson(const nlohmann::json& value, JsonStyle style) { return Render(value, style); }
std::string RenderJson(const nlohmann::ordered_json& value, JsonStyle style) { return Render(value, style); }

}  // namespace kw::web
