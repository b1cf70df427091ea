#pragma once

#include <string>
#include <string_view>

namespace kw::activity {

/// The root of the record tree: [activity] record_root, "/cbr/test/" by default.
std::string RecordRoot();

/// True for one safe path component: not empty, not "." or "..", holding neither "/" nor "\".
bool IsSafePathComponent(std::string_view name);

/// root + "/" + user + "/" + desk: the directory of a desk's activity files.
std::string DeskDirectory(const std::string& root, const std::string& user, const std::string& desk);

}  // namespace kw::activity
