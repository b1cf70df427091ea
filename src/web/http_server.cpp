#include "web/http_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

#include "runtime/program_log.hpp"
#include "web/event_loop.hpp"
#include "web/request_handler.hpp"

namespace kw::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;

namespace {

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::uint64_t kHeaderLimit = 1 << 20;
constexpr std::uint64_t kBodyLimit = 1 << 20;

/// One accepted connection, closed from outside only through its strand.
struct Connection {
  /// New: accepted, first request not read yet. Busy: handling a request. Idle: between requests.
  enum class Phase { kNew, kBusy, kIdle };
  Connection(Strand strand, tcp::socket socket) : strand(std::move(strand)), stream(std::move(socket)) {}
  Strand strand;
  beast::tcp_stream stream;
  Phase phase = Phase::kNew;  // guarded by State::mutex
};

}  // namespace

struct HttpServer::State : std::enable_shared_from_this<HttpServer::State> {
  explicit State(int port) : port(port), accept_strand(asio::make_strand(EventLoop())), acceptor(accept_strand) {}

  const int port;
  Strand accept_strand;
  tcp::acceptor acceptor;

  std::mutex mutex;
  std::condition_variable idle_cv;
  bool shutting_down = false;
  int active_count = 0;  // connections that are new or busy: a shutdown waits for them
  std::uint64_t next_id = 0;
  std::map<std::uint64_t, std::shared_ptr<Connection>> connections;
  bool serving = false;
  std::promise<void> accept_ended;
  std::shared_future<void> accept_ended_future = accept_ended.get_future().share();

  asio::awaitable<void> AcceptLoop();
  asio::awaitable<void> Serve(std::uint64_t id, std::shared_ptr<Connection> conn);
  /// Marks the connection as handling a request; false for an idle one while the server shuts down.
  bool BeginRequest(Connection& conn);
  void EndRequest(Connection& conn);
  void Forget(std::uint64_t id);
};

HttpServer::HttpServer(int port) : state_(std::make_shared<State>(port)) {}

HttpServer::~HttpServer() = default;

Status HttpServer::Listen() {
  beast::error_code ec;
  auto& acceptor = state_->acceptor;
  const auto port = static_cast<unsigned short>(state_->port);
  // Prefer one dual-stack socket; fall back to IPv4 where the host has no IPv6.
  acceptor.open(tcp::v6(), ec);
  if (!ec) {
    acceptor.set_option(asio::ip::v6_only(false), ec);
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    acceptor.bind(tcp::endpoint(tcp::v6(), port), ec);
  } else {
    acceptor.open(tcp::v4(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(tcp::endpoint(tcp::v4(), port), ec);
  }
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return Fail(fmt::format("listen tcp :{}: {}", state_->port, ec.message()));
  }
  return std::nullopt;
}

void HttpServer::Serve() {
  {
    std::lock_guard lock(state_->mutex);
    state_->serving = true;
  }
  asio::co_spawn(state_->accept_strand, state_->AcceptLoop(), asio::detached);
}

Status HttpServer::Shutdown(std::chrono::milliseconds deadline) {
  auto state = state_;
  std::vector<std::shared_ptr<Connection>> idle;
  bool serving;
  {
    std::lock_guard lock(state->mutex);
    state->shutting_down = true;
    serving = state->serving;
    for (auto& [id, conn] : state->connections) {
      if (conn->phase == Connection::Phase::kIdle) idle.push_back(conn);
    }
  }
  // Closing the acceptor on its strand ends the accept loop; the port is free at once.
  std::promise<void> closed;
  asio::post(state->accept_strand, [state, &closed] {
    beast::error_code ignored;
    state->acceptor.close(ignored);
    closed.set_value();
  });
  closed.get_future().wait();
  if (serving) state->accept_ended_future.wait();
  for (auto& conn : idle) {
    asio::post(conn->strand, [conn] {
      beast::error_code ignored;
      conn->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
      conn->stream.socket().close(ignored);
    });
  }
  std::unique_lock lock(state->mutex);
  if (!state->idle_cv.wait_for(lock, deadline, [&] { return state->active_count == 0; })) {
    return Fail("context deadline exceeded");
  }
  return std::nullopt;
}

asio::awaitable<void> HttpServer::State::AcceptLoop() {
  auto self = shared_from_this();
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kTuple);
    if (ec) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) break;
      // Out of descriptors and similar passing trouble: breathe, then accept again.
      asio::steady_timer pause(accept_strand, std::chrono::milliseconds(10));
      co_await pause.async_wait(kTuple);
      continue;
    }
    auto strand = asio::make_strand(EventLoop());
    auto conn = std::make_shared<Connection>(strand, std::move(socket));
    std::uint64_t id;
    {
      std::lock_guard lock(mutex);
      if (shutting_down) continue;
      id = next_id++;
      connections.emplace(id, conn);
      ++active_count;
    }
    asio::co_spawn(strand, Serve(id, conn), asio::detached);
  }
  KW_LOG("http server end");
  accept_ended.set_value();
}

bool HttpServer::State::BeginRequest(Connection& conn) {
  std::lock_guard lock(mutex);
  if (conn.phase == Connection::Phase::kIdle) {
    // An idle connection that the shutdown is closing takes no new request.
    if (shutting_down) return false;
    ++active_count;
  }
  conn.phase = Connection::Phase::kBusy;
  return true;
}

void HttpServer::State::EndRequest(Connection& conn) {
  std::lock_guard lock(mutex);
  conn.phase = Connection::Phase::kIdle;
  if (--active_count == 0) idle_cv.notify_all();
}

void HttpServer::State::Forget(std::uint64_t id) {
  std::lock_guard lock(mutex);
  auto found = connections.find(id);
  if (found == connections.end()) return;
  if (found->second->phase != Connection::Phase::kIdle && --active_count == 0) idle_cv.notify_all();
  connections.erase(found);
}

asio::awaitable<void> HttpServer::State::Serve(std::uint64_t id, std::shared_ptr<Connection> conn) {
  auto self = shared_from_this();
  auto& stream = conn->stream;
  beast::flat_buffer buffer;
  Peer peer;
  beast::error_code ec;
  peer.remote = stream.socket().remote_endpoint(ec);

  for (bool first = true;; first = false) {
    // Between requests a connection may wait as long as it likes; the header clock starts with
    // the first byte of the next request (or at accept for the first one).
    if (!first && buffer.size() == 0) {
      auto [wait_ec] = co_await stream.socket().async_wait(tcp::socket::wait_read, kTuple);
      if (wait_ec) break;
    }
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kBodyLimit);
    stream.expires_after(HttpServer::kReadHeaderTimeout);
    auto [header_ec, header_bytes] = co_await http::async_read_header(stream, buffer, parser, kTuple);
    if (header_ec) break;
    stream.expires_never();
    if (!parser.is_done()) {
      auto [body_ec, body_bytes] = co_await http::async_read(stream, buffer, parser, kTuple);
      if (body_ec) break;
    }
    if (!BeginRequest(*conn)) break;

    HttpRequest request = parser.release();
    const bool keep_alive = request.keep_alive();
    bool write_failed = false;
    try {
      http::message_generator reply = co_await Router()(std::move(request), peer);
      const bool reply_keeps_alive = reply.keep_alive();
      auto [write_ec, written] = co_await beast::async_write(stream, std::move(reply), kTuple);
      write_failed = write_ec || !reply_keeps_alive;
    } catch (const std::exception&) {
      // The router answers its own failures; anything that still escapes ends the connection.
      write_failed = true;
    }
    EndRequest(*conn);
    bool closing;
    {
      std::lock_guard lock(mutex);
      closing = shutting_down;
    }
    if (write_failed || !keep_alive || closing) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.socket().close(ec);
  Forget(id);
}

}  // namespace kw::web
