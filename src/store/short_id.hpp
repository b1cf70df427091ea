#pragma once

#include <string>

namespace kw::store {

/// A short identifier: 9 characters from [0-9a-zA-Z_-] carrying the milliseconds since 2016-01-01 UTC
/// mixed with random bits and the worker number 0, plus more characters for every further
/// identifier made within the same millisecond. Callers are serialised.
std::string NewShortId();

}  // namespace kw::store
