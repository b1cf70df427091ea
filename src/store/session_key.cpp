/*
 * Yields the session signing key from [http] session_key written as hexadecimal. When the setting
 * is missing or malformed, the key is random bytes and a log line explains why.
 */
#include "store/session_key.hpp"

#include <openssl/rand.h>

#include <cctype>

#include "runtime/config.hpp"
#include "runtime/program_log.hpp"

namespace kw::store {
namespace {

bool HexToBytes(const std::string& hex, std::string& bytes) {
  // Exactly two digits per key byte are required. For example "0aff" gives bytes 0x0a and 0xff.
  if (hex.size() != kSessionKeyBytes * 2) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1]))) {
      return false;
    }
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return true;
}

}  // namespace

std::string SessionKeyFromConfig() {
  const std::string setting = runtime::Conf()->Value("http", "session_key");
  std::string key;
  if (HexToBytes(setting, key)) return key;
  if (setting.empty()) {
    KW_LOG("[http] session_key is not set: using a random key, logins will not survive a restart");
  } else {
    KW_LOG("[http] session_key is not 34 hexadecimal digits: using a random key, logins will not survive a restart");
  }
  // The random key lives only in this process, so signed values issued before a restart no longer
  // verify.
  key.assign(kSessionKeyBytes, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size()));
  return key;
}

}  // namespace kw::store
