/*
 * Encodes session values into a signed, Base64 text and decodes them back. Encode signs the name,
 * the time of issue and the JSON body with the hash key. Decode checks length, Base64, layout and
 * signature before it trusts the timestamp or parses the body. Its checks run in an order where a
 * cheaper failure is reported first, and every failure returns an Error with a message rather than
 * throwing.
 */
#include "store/session_codec.hpp"

#include <openssl/crypto.h>

#include "runtime/decimal.hpp"
#include "runtime/digest.hpp"

namespace kw::store {

using runtime::Base64UrlDecode;
using runtime::Base64UrlEncode;

namespace {
long long UnixSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}
}  // namespace

Result<std::string> SessionCodec::Encode(const std::string& name, const nlohmann::json& values,
                                         std::chrono::system_clock::time_point now) const {
  const std::string body = Base64UrlEncode(values.dump());
  const std::string stamp = std::to_string(UnixSeconds(now));
  const std::string mac = runtime::HmacSha256(hash_key_, name + "|" + stamp + "|" + body);
  std::string encoded = Base64UrlEncode(stamp + "|" + body + "|" + mac);
  // The limit applies to the final encoded text. A max length of 0 disables it.
  if (max_length_ != 0 && encoded.size() > max_length_) return Error{"session data: the value is too long"};
  return encoded;
}

Result<nlohmann::json> SessionCodec::Decode(const std::string& name, const std::string& text,
                                            std::chrono::system_clock::time_point now) const {
  if (max_length_ != 0 && text.size() > max_length_) return Error{"session data: the value is too long"};
  std::string raw;
  if (!Base64UrlDecode(text, raw)) return Error{"session data: the value is not valid base64"};
  // The stamp is decimal digits and the body is URL-safe Base64, so neither holds '|'. The first
  // two bars therefore end them, and everything after the second bar is the MAC.
  size_t first = raw.find('|');
  size_t second = first == std::string::npos ? std::string::npos : raw.find('|', first + 1);
  if (second == std::string::npos) return Error{"session data: the value is not valid"};
  const std::string stamp = raw.substr(0, first);
  const std::string body = raw.substr(first + 1, second - first - 1);
  const std::string mac = raw.substr(second + 1);
  // The name is signed but not carried in the text, so a value decodes only under the name it was
  // encoded for.
  const std::string expected = runtime::HmacSha256(hash_key_, name + "|" + stamp + "|" + body);
  // CRYPTO_memcmp compares every byte without stopping at the first difference.
  if (mac.size() != expected.size() || CRYPTO_memcmp(mac.data(), expected.data(), mac.size()) != 0) {
    return Error{"session data: the value is not valid"};
  }
  long long issued = 0;
  if (!runtime::ParseDecimal(stamp, issued)) return Error{"session data: invalid timestamp"};
  // The default max age is 86400*30 = 2592000 s. With now at 2593001, a stamp of 1000 is refused
  // because it is below 1001, while a stamp of 1001 passes.
  if (max_age_ != 0 && issued < UnixSeconds(now) - max_age_) return Error{"session data: expired timestamp"};
  std::string json;
  if (!Base64UrlDecode(body, json)) return Error{"session data: the value is not valid base64"};
  // Parsing with exceptions off returns a discarded value on bad JSON. Any JSON that is not an
  // object is also refused.
  auto values = nlohmann::json::parse(json, nullptr, false);
  if (values.is_discarded() || !values.is_object()) return Error{"session data: the value could not be decoded"};
  return values;
}

}  // namespace kw::store
