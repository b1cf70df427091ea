/*
 * Defines the build version and date strings the entry point rewrites.
 */
#include "runtime/build_info.hpp"

namespace kw::runtime {

std::string BuildVersion = "v8.1";
std::string BuildDateTime;

}  // namespace kw::runtime
