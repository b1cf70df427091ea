/*
 * Wraps OpenSSL for hex MD5 digests, URL-safe Base64 with padding, HMAC-SHA256 and random
 * identifiers. The Base64 pair works through the standard alphabet of EVP_EncodeBlock and
 * EVP_DecodeBlock, swapping '+' and '/' for '-' and '_' on the way out and back again on the way
 * in; UniqueId chains random bytes through the encoder and then MD5.
 */
#include "runtime/digest.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>

namespace kw::runtime {

std::string MD5(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    // High nibble first, so a byte 0x3c becomes "3c".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

std::string GetMd5String(std::string_view text) { return MD5(text); }

std::string Base64UrlEncode(std::string_view bytes) {
  // EVP_EncodeBlock writes 4 characters per 3-byte group plus a terminating NUL, hence the extra
  // byte: 5 input bytes need 8 characters plus 1.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  return out;
}

bool Base64UrlDecode(std::string_view text, std::string& bytes) {
  if (text.size() % 4 != 0) return false;
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-') {
      c = '+';
    } else if (c == '_') {
      c = '/';
    } else if (c == '+' || c == '/') {
      // A standard-alphabet '+' or '/' is refused, so only the URL-safe form decodes.
      return false;
    }
  }
  size_t padding = 0;
  if (!standard.empty() && standard.back() == '=') ++padding;
  if (standard.size() > 1 && standard[standard.size() - 2] == '=') ++padding;
  bytes.assign(standard.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                          reinterpret_cast<const unsigned char*>(standard.data()), static_cast<int>(standard.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts a padded group as 3 bytes, so "YQ==" yields n = 3 and one byte remains
  // after removing the 2 padding bytes.
  bytes.resize(static_cast<size_t>(n) - padding);
  return true;
}

std::string HmacSha256(std::string_view key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), mac, &length);
  return std::string(reinterpret_cast<const char*>(mac), length);
}

std::string UniqueId() {
  unsigned char random[48];
  if (RAND_bytes(random, sizeof random) != 1) return {};
  return GetMd5String(Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(random), sizeof random)));
}

}  // namespace kw::runtime
