// Any request target: parsing and binding never crash, and a record bound without error keeps
// the binder's promises.
#include <boost/describe/class.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "web/binding.hpp"
#include "web/request_target.hpp"

namespace {

struct ProbeForm {
  std::string name;
  long long count = 7;
  bool flag = true;
};
BOOST_DESCRIBE_STRUCT(ProbeForm, (), (name, count, flag))

}  // namespace

template <>
struct kw::web::FormFields<ProbeForm> {
  static constexpr std::array tags{FieldTag{"name", true}, FieldTag{"count"}, FieldTag{"flag"}};
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (const std::string& raw : {input, "/api/v1/probe?" + input}) {
    auto target = kw::web::ParseRequestTarget(raw);
    if (!target.query) {
      if (target.error.empty()) std::abort();  // a refused target always says why
      continue;
    }
    ProbeForm form;
    auto error = kw::web::BindQuery(*target.query, form);
    if (!error && form.name.empty()) std::abort();  // "required" means not empty
    if (error && error->failures.empty() && error->message.empty()) std::abort();
  }
  return 0;
}
