#pragma once

#include <string>

namespace kw::store {

constexpr size_t kSessionKeyBytes = 17;

/// The session authentication key from [http] session_key (34 hex digits). Without a usable
/// setting a random key for this process is made and one line warns that logins will not
/// survive a restart. The key itself is never logged.
std::string SessionKeyFromConfig();

}  // namespace kw::store
