#pragma once

#include "runtime/result.hpp"

namespace kw::web {

/// Builds the process-wide router once; restarts of the HTTP server reuse it.
Status Init();

/// Stops the event loop and joins its threads; the last step before the process ends.
void ShutdownEventLoop();

}  // namespace kw::web
