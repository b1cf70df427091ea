/*
 * Splits a request target with Boost.URL. On success the path and the query parameters come back
 * percent-decoded; on failure only the raw path before "?" is kept, with an error message and no
 * query.
 */
#include "web/request_target.hpp"

#include <boost/url/parse.hpp>

namespace kw::web {

RequestTarget ParseRequestTarget(std::string_view raw) {
  RequestTarget parsed;
  auto target = boost::urls::parse_origin_form(raw);
  if (!target) {
    // The path stays undecoded here, so "/a%zz?x" gives the path "/a%zz".
    parsed.path = std::string(raw.substr(0, raw.find('?')));
    parsed.error = "invalid URL: " + target.error().message();
    return parsed;
  }
  parsed.path = std::string(target->path());
  QueryValues values;
  // The first value of each name wins.
  for (auto param : target->params()) values.emplace(std::string(param.key), std::string(param.value));
  parsed.query = std::move(values);
  return parsed;
}

}  // namespace kw::web
