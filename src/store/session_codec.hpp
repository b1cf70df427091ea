#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "runtime/result.hpp"

namespace kw::store {

/// Signs (does not encrypt) a session's values: URL-safe Base64 of "T|B|MAC", where B is the values
/// as JSON in URL-safe Base64, T the Unix time and MAC the HMAC-SHA256 of "name|T|B".
class SessionCodec {
 public:
  static constexpr size_t kDefaultMaxLength = 4096;

  explicit SessionCodec(std::string hash_key) : hash_key_(std::move(hash_key)) {}

  Result<std::string> Encode(const std::string& name, const nlohmann::json& values,
                             std::chrono::system_clock::time_point now) const;
  Result<nlohmann::json> Decode(const std::string& name, const std::string& text,
                                std::chrono::system_clock::time_point now) const;

  /// Seconds after which a value is refused; 0 accepts any age.
  void SetMaxAge(long long seconds) { max_age_ = seconds; }
  void SetMaxLength(size_t length) { max_length_ = length; }

 private:
  std::string hash_key_;
  long long max_age_ = 86400 * 30;
  size_t max_length_ = kDefaultMaxLength;
};

}  // namespace kw::store
