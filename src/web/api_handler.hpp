#pragma once

#include "runtime/handoff_channel.hpp"

namespace kw::web {

/// Owner of the API handlers; its channel carries restart requests to the program's restart loop.
struct APIHandler {
  runtime::HandoffChannel RestartChan;
};

/// The single handler object, alive for the whole process.
APIHandler& API();

}  // namespace kw::web
