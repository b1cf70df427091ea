#include "runtime/config.hpp"

#include <mutex>

#include "runtime/paths.hpp"

namespace kw::runtime {
namespace {

std::mutex conf_mutex;
ConfPtr loaded;

/// A file that cannot be read or parsed in full counts as empty.
ConfPtr Load() {
  auto parsed = LoadIniFile(ConfFile());
  return std::make_shared<const IniFile>(parsed ? std::move(*parsed) : IniFile());
}

}  // namespace

ConfPtr Conf() {
  std::lock_guard lock(conf_mutex);
  if (!loaded) loaded = Load();
  return loaded;
}

ConfPtr ReloadConf() {
  ConfPtr fresh = Load();
  std::lock_guard lock(conf_mutex);
  loaded = fresh;
  return fresh;
}

}  // namespace kw::runtime
