/*
 * Builds and fills the per-request context. The constructor parses the target once; the reply
 * helpers set status, body and content type and mark the request answered.
 */
#include "web/request_context.hpp"

#include <stdexcept>

#include "web/request_target.hpp"

namespace kw::web {

RequestContext::RequestContext(HttpRequest req, Peer from) : request(std::move(req)), peer(std::move(from)) {
  // The reply copies the version and keep-alive from the request so it matches the connection; its
  // status starts at 200.
  response.version(request.version());
  response.keep_alive(request.keep_alive());
  response.result(http::status::ok);
  auto target = ParseRequestTarget(request.target());
  path = std::move(target.path);
  query = std::move(target.query);
  query_error = std::move(target.error);
}

void RequestContext::Reply(http::status status, std::string body, const char* content_type) {
  response.result(status);
  response.set(http::field::content_type, content_type);
  response.body() = std::move(body);
  answered = true;
}

void RequestContext::ReplyJson(http::status status, const nlohmann::json& value, JsonStyle style) {
  Reply(status, RenderJson(value, style), kJsonContentType);
}

void RequestContext::ReplyJson(http::status status, const nlohmann::ordered_json& value, JsonStyle style) {
  Reply(status, RenderJson(value, style), kJsonContentType);
}

std::string RequestContext::WithQuery(const std::string& target_path) const {
  std::string_view target = request.target();
  size_t q = target.find('?');
  // The raw, still-encoded query is appended: target "/a/?x=%20" with path "/a" gives "/a?x=%20".
  return q == std::string_view::npos ? target_path : target_path + std::string(target.substr(q));
}

void RequestContext::ReplyStatus(http::status status) {
  response.result(status);
  // Headers set earlier, such as a content type, stay.
  response.body().clear();
  answered = true;
}

RequestSession& RequestContext::Session() {
  // A session is set only while a route runs with a session step; anywhere else this throws.
  if (session == nullptr) throw std::logic_error("no session on this route");
  return *session;
}

}  // namespace kw::web
