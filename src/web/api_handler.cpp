#include "web/api_handler.hpp"

namespace kw::web {

APIHandler& API() {
  // Never destroyed: the restart loop waits on its channel until the process ends.
  static auto* api = new APIHandler();
  return *api;
}

}  // namespace kw::web
