/*
 * Chain steps for the API group: a CORS gate built from configuration, a login guard on the
 * session, and an error step that renders binding errors as 400. Cors and NeedLogin return false
 * once they have answered, which tells the caller to stop; Errors runs after the handler.
 */
#include "web/middleware.hpp"

#include <algorithm>

#include "runtime/config.hpp"
#include "runtime/program_log.hpp"
#include "web/request_session.hpp"

namespace kw::web {
namespace {

constexpr const char* kAllowedMethods = "GET,POST,PUT,PATCH,DELETE,HEAD";
constexpr const char* kAllowedHeaders = "Origin,Content-Length,Content-Type";
constexpr const char* kPreflightMaxAge = "43200";

std::string Trim(std::string text) {
  const char* blanks = " \t";
  // All-blank text ends up empty: the first erase removes everything, and in the second erase npos
  // + 1 wraps to 0.
  text.erase(0, text.find_first_not_of(blanks));
  text.erase(text.find_last_not_of(blanks) + 1);
  return text;
}

/// A word of validation replies: the [localize] value for the name, or the name itself.
std::string Localized(const std::string& name) {
  std::string word = runtime::Conf()->Value("localize", name);
  return word.empty() ? name : word;
}

}  // namespace

CorsPolicy CorsPolicyFromConfig() {
  CorsPolicy policy;
  const std::string setting = runtime::Conf()->Value("http", "cors_origins");
  size_t start = 0;
  // Example: " a , * ," gives origins {"a"} and any = true; the trailing comma yields an empty
  // last piece, which is skipped.
  while (start <= setting.size() && !setting.empty()) {
    size_t comma = setting.find(',', start);
    std::string origin = Trim(setting.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (origin == "*") {
      policy.any = true;
    } else if (!origin.empty()) {
      policy.origins.push_back(origin);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return policy;
}

bool Cors(const CorsPolicy& policy, RequestContext& ctx) {
  std::string origin;
  if (auto header = ctx.request.find(http::field::origin); header != ctx.request.end()) origin = header->value();
  // With no Origin header the request is admitted, and "*" is echoed back as the allowed origin.
  if (origin.empty()) origin = "*";
  const bool admitted = origin == "*" || policy.any ||
                        std::find(policy.origins.begin(), policy.origins.end(), origin) != policy.origins.end();
  if (!admitted) {
    ctx.ReplyStatus(http::status::forbidden);
    return false;
  }
  auto& headers = ctx.response;
  const bool preflight = ctx.request.method() == http::verb::options;
  headers.set(http::field::access_control_allow_credentials, "true");
  if (preflight) {
    headers.set(http::field::access_control_allow_methods, kAllowedMethods);
    headers.set(http::field::access_control_allow_headers, kAllowedHeaders);
    headers.set(http::field::access_control_max_age, kPreflightMaxAge);
    // Uses insert, not set, so each Vary value becomes its own field and none replaces another.
    headers.insert(http::field::vary, "Origin");
    headers.insert(http::field::vary, "Access-Control-Request-Method");
    headers.insert(http::field::vary, "Access-Control-Request-Headers");
  } else {
    headers.insert(http::field::vary, "Origin");
  }
  headers.set(http::field::access_control_allow_origin, origin);
  if (preflight) {
    // Preflights end here, carrying the CORS headers and an empty body; no route sees an admitted
    // OPTIONS request.
    ctx.ReplyStatus(http::status::ok);
    return false;
  }
  return true;
}

void Errors(RequestContext& ctx) {
  // Only the first error with a failure or a message is rendered; with no such error, the reply
  // stays as the handler left it.
  for (const auto& error : ctx.errors) {
    if (!error.failures.empty()) {
      const auto& failure = error.failures.front();
      // Example: field "name" and rule "required", with no [localize] entries, give the JSON
      // string "name required".
      ctx.ReplyJson(http::status::bad_request, nlohmann::json(Localized(failure.field) + " " + Localized(failure.rule)),
                    JsonStyle::kCompact);
      return;
    }
    if (!error.message.empty()) {
      KW_LOG(error.message);
      ctx.ReplyJson(http::status::bad_request, nlohmann::json("Inner Error"), JsonStyle::kCompact);
      return;
    }
  }
}

bool NeedLogin(RequestContext& ctx) {
  // Get gives null for a missing key, so only a stored non-null uid passes.
  if (!ctx.Session().Get("uid").is_null()) return true;
  ctx.ReplyJson(http::status::unauthorized, nlohmann::json("Unauthorized"), JsonStyle::kCompact);
  return false;
}

}  // namespace kw::web
