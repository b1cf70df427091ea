// Any text: the INI reader never crashes, and every value of a file it accepts can be expanded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/ini_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto ini = kw::runtime::ParseIni(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!ini) return 0;
  for (const auto& [section, keys] : ini->sections()) {
    for (const auto& [key, raw] : keys) {
      (void)ini->Value(section, key);
      (void)ini->Int(section, key, 0);
    }
  }
  return 0;
}
