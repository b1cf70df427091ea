#pragma once

#include <string>

#include "web/request_context.hpp"

namespace kw::web {

/// A directory served read-only under a URL prefix: files (ranges, If-Modified-Since), index.html
/// for directories, listings otherwise. Nothing outside the directory is ever served.
class StaticMount {
 public:
  StaticMount(std::string prefix, std::string directory);

  /// Serves the request and returns true when something exists under the directory for its path;
  /// otherwise returns false and leaves the request to the next step.
  bool Serve(RequestContext& ctx) const;

 private:
  std::string prefix_;
  std::string directory_;
};

/// Content type by file extension (with charset for text), or empty when unknown.
std::string ContentTypeByExtension(const std::string& path);

}  // namespace kw::web
