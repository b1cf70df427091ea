// Desk agent simulator: connects agents to the activity channel, identifies each with a desk key,
// sends window reports at a chosen rate for a chosen time, closes, and prints what it sent.
//
//   agent-sim --port 12345 --keys K1,K2 --agents 100 --rate 10 --seconds 20
//   agent-sim --port 12345 --keys K1 --agents 10000 --idle --seconds 30
#include <sys/resource.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// Command-line settings; threads is the number of threads running the shared io_context.
struct Options {
  std::string host = "127.0.0.1";
  unsigned short port = 12345;
  std::vector<std::string> keys;
  int agents = 1;
  double rate = 1;  // reports per second per agent; 0: as fast as the connection takes them
  double seconds = 5;
  bool idle = false;
  int threads = 1;
};

// Atomic because agents may run on several threads at once.
struct Totals {
  std::atomic<long long> connections{0};
  std::atomic<long long> failed{0};
  std::atomic<long long> reports{0};
  std::atomic<long long> bytes{0};
  std::atomic<long long> rows{0};  // spans the agents closed: one per report once identified
};

[[noreturn]] void Usage() {
  std::cerr << "usage: agent-sim --keys K1[,K2...] [--host 127.0.0.1] [--port 12345] [--agents N]\n"
               "                 [--rate reports/s per agent, 0 = flat out] [--seconds S] [--idle] [--threads T]\n";
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the next argument as this option's value, or prints usage and exits when none is
    // left.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (arg == "--host") {
      o.host = value();
    } else if (arg == "--port") {
      o.port = static_cast<unsigned short>(std::stoi(value()));
    } else if (arg == "--keys") {
      std::string list = value();
      // Splits on commas, with start allowed to reach the end: "K1,K2" gives K1 and K2, and "K1,"
      // gives K1 and an empty key.
      for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        o.keys.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else if (arg == "--agents") {
      o.agents = std::stoi(value());
    } else if (arg == "--rate") {
      o.rate = std::stod(value());
    } else if (arg == "--seconds") {
      o.seconds = std::stod(value());
    } else if (arg == "--idle") {
      o.idle = true;
    } else if (arg == "--threads") {
      o.threads = std::stoi(value());
    } else {
      Usage();
    }
  }
  // At least one key, one agent and one thread are needed.
  if (o.keys.empty() || o.agents < 1 || o.threads < 1) Usage();
  return o;
}

asio::awaitable<void> Agent(const Options& o, Totals& totals, int index, std::chrono::steady_clock::time_point end) {
  auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);
  tcp::resolver resolver(executor);
  auto [resolve_ec, endpoints] =
      co_await resolver.async_resolve(o.host, std::to_string(o.port), asio::as_tuple(asio::use_awaitable));
  // A failed resolve or connect counts in failed and ends only this agent.
  if (resolve_ec) {
    ++totals.failed;
    co_return;
  }
  auto [connect_ec, endpoint] = co_await asio::async_connect(socket, endpoints, asio::as_tuple(asio::use_awaitable));
  if (connect_ec) {
    ++totals.failed;
    co_return;
  }
  socket.set_option(tcp::no_delay(true));
  ++totals.connections;
  asio::steady_timer timer(executor);
  // Counts the bytes written even when the write fails, and yields true only on success.
  auto send = [&](const std::string& message) -> asio::awaitable<bool> {
    auto [ec, n] = co_await asio::async_write(socket, asio::buffer(message), asio::as_tuple(asio::use_awaitable));
    totals.bytes += static_cast<long long>(n);
    co_return !ec;
  };
  // Keys are dealt out by agent index modulo the key count: with three keys, agent 4 uses the
  // second key.
  if (!co_await send("deskname:" + o.keys[static_cast<size_t>(index) % o.keys.size()])) co_return;
  // Leave the desk-name message a read of its own before the first report.
  timer.expires_after(50ms);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));

  long long sent = 0;
  const auto period =
      o.rate > 0
          ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / o.rate))
          : std::chrono::steady_clock::duration::zero();
  // next advances by whole periods from one starting point, so a slow write makes the following
  // wait shorter; a time already past fires at once, which lets the agent catch up.
  auto next = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    // An idle agent sends no reports and waits until the end, so it adds nothing to reports or
    // rows.
    if (o.idle) {
      timer.expires_at(end);
      co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
      break;
    }
    const std::string report =
        "Window " + std::to_string(index) + "-" + std::to_string(sent) + ",app" + std::to_string(index) + ".exe";
    if (!co_await send(report)) break;
    ++sent;
    ++totals.reports;
    if (period.count() > 0) {
      next += period;
      timer.expires_at(next);
      co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    }
  }
  // Every report after the first closes a span, and the close writes the last one.
  totals.rows += sent;
  boost::system::error_code ignored;
  // Errors from shutdown and close are ignored; the agent is finished either way.
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

// Each agent holds one descriptor, so the soft limit is raised to the hard one to let runs with
// many agents open that many connections.
void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  RaiseOpenFileLimit();
  asio::io_context io(o.threads);
  Totals totals;
  const auto start = std::chrono::steady_clock::now();
  const auto end =
      start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(o.seconds));
  // Every agent is spawned before any thread runs the context.
  for (int i = 0; i < o.agents; ++i) asio::co_spawn(io, Agent(o, totals, i, end), asio::detached);
  std::vector<std::thread> threads;
  // The main thread also runs the context below, so T threads means T-1 extra ones.
  for (int t = 1; t < o.threads; ++t) threads.emplace_back([&] { io.run(); });
  io.run();
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("connections=%lld failed=%lld reports=%lld bytes=%lld expected_rows=%lld seconds=%.2f\n",
              totals.connections.load(), totals.failed.load(), totals.reports.load(), totals.bytes.load(),
              totals.rows.load(), elapsed);
  // Exits with status 1 when any agent failed to resolve or connect.
  return totals.failed.load() == 0 ? 0 : 1;
}
