#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/binding.hpp"

namespace kw::web {

/// A request target split into its percent-decoded path and query.
struct RequestTarget {
  std::string path;
  std::optional<QueryValues> query;  // empty when the target or its query is malformed
  std::string error;                 // why, when `query` is empty
};

/// Parses an origin-form target ("/path?query"). A malformed one keeps its raw path.
RequestTarget ParseRequestTarget(std::string_view target);

}  // namespace kw::web
