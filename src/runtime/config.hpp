#pragma once

#include <memory>

#include "runtime/ini_reader.hpp"

namespace kw::runtime {

using ConfPtr = std::shared_ptr<const IniFile>;

/// The process-wide configuration, loaded from ConfFile() on first use.
ConfPtr Conf();
/// Loads ConfFile() again and replaces the process-wide configuration atomically.
ConfPtr ReloadConf();

}  // namespace kw::runtime
