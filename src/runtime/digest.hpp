#pragma once

#include <string>
#include <string_view>

namespace kw::runtime {

/// Lower-case hex MD5 digest of the text's bytes (32 characters).
std::string MD5(std::string_view text);
/// The same digest as MD5.
std::string GetMd5String(std::string_view text);
/// 32 lower-case hex characters from 48 secure random bytes; empty when randomness fails.
std::string UniqueId();
/// URL-safe Base64 with padding.
std::string Base64UrlEncode(std::string_view bytes);
/// Decodes URL-safe Base64 with padding; false for anything malformed.
bool Base64UrlDecode(std::string_view text, std::string& bytes);
/// HMAC-SHA256 of `data` keyed with `key`: 32 raw bytes.
std::string HmacSha256(std::string_view key, std::string_view data);

}  // namespace kw::runtime
