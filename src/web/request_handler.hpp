#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message_generator.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>

namespace kw::web {

namespace http = boost::beast::http;

using HttpRequest = http::request<http::string_body>;

/// What the server knows of the connection a request came in on.
struct Peer {
  boost::asio::ip::tcp::endpoint remote;
};

/// Answers one request; the HTTP server calls it for every request it reads.
using RequestHandler = std::function<boost::asio::awaitable<http::message_generator>(HttpRequest, Peer)>;

/// The process-wide router installed by Init.
const RequestHandler& Router();

}  // namespace kw::web
