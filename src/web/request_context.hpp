#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "web/binding.hpp"
#include "web/file_region_body.hpp"
#include "web/json_reply.hpp"
#include "web/request_handler.hpp"

namespace kw::web {

class RequestSession;

/// One request on its way along the chain: the request, the reply being built, the session and
/// the errors attached by binding.
struct RequestContext {
  RequestContext(HttpRequest request, Peer peer);

  HttpRequest request;
  Peer peer;
  std::string path;                  // percent-decoded, without the query
  std::optional<QueryValues> query;  // empty when the query is malformed
  std::string query_error;

  http::response<http::string_body> response;
  std::optional<http::response<FileRegionBody>> file_response;  // a file (or part) served as it is read
  bool answered = false;
  std::vector<BindingError> errors;
  RequestSession* session = nullptr;

  void Reply(http::status status, std::string body, const char* content_type);
  void ReplyJson(http::status status, const nlohmann::json& value, JsonStyle style);
  void ReplyJson(http::status status, const nlohmann::ordered_json& value, JsonStyle style);
  /// `path` followed by this request's query, if it has one: where a redirect sends the client.
  std::string WithQuery(const std::string& path) const;
  /// Status only, empty body.
  void ReplyStatus(http::status status);

  /// Fills a request record from the query. On failure the status is 400, the error is attached for
  /// the error-rendering step, and the handler returns without writing anything.
  template <class T>
  bool Bind(T& record) {
    std::optional<BindingError> err;
    if (!query) {
      err = BindingError{{}, query_error};
    } else {
      err = BindQuery(*query, record);
    }
    if (!err) return true;
    response.result(http::status::bad_request);
    errors.push_back(std::move(*err));
    return false;
  }

  /// The session of this request; a route without the session step has none, which is a fault.
  RequestSession& Session();
};

}  // namespace kw::web
