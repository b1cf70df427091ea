#pragma once

#include <boost/asio/io_context.hpp>

namespace kw::web {

/// The process's one event loop for HTTP, the activity channel and timers; started on first use.
boost::asio::io_context& EventLoop();

}  // namespace kw::web
