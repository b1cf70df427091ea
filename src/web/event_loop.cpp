/*
 * Creates the shared io_context lazily under loop_mutex, with a work guard so its two threads keep
 * running while idle. ShutdownEventLoop drops the guard, stops the context, joins its threads and
 * deletes the loop. A later EventLoop call would build a fresh loop.
 */
#include "web/event_loop.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "web/engine.hpp"

namespace kw::web {
namespace {

constexpr int kLoopThreads = 2;

struct Loop {
  boost::asio::io_context io{kLoopThreads};
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
  std::vector<std::thread> threads;
};

std::mutex loop_mutex;
Loop* loop = nullptr;

}  // namespace

boost::asio::io_context& EventLoop() {
  std::lock_guard lock(loop_mutex);
  if (loop == nullptr) {
    loop = new Loop();
    loop->work.emplace(loop->io.get_executor());
    for (int i = 0; i < kLoopThreads; ++i) loop->threads.emplace_back([io = &loop->io] { io->run(); });
  }
  return loop->io;
}

void ShutdownEventLoop() {
  std::lock_guard lock(loop_mutex);
  if (loop == nullptr) return;
  loop->work.reset();
  loop->io.stop();
  for (auto& t : loop->threads) t.join();
  // Destroying the context destroys the suspended tasks while everything they use still exists.
  delete loop;
  loop = nullptr;
}

}  // namespace kw::web
