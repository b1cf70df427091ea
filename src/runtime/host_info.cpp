/*
 * Gathers facts about the running host and process: the start moment, uptime text, a usable IPv4
 * address, whether a local TCP port answers, and the open-file limit. It also provides a final
 * pause-then-exit for console runs. The start moment is captured during static initialisation, and
 * UpTimeString measures from its steady-clock part.
 */
#include "runtime/host_info.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "runtime/program_log.hpp"

namespace kw::runtime {
namespace {

// Taken during static initialisation, before the entry point runs.
const StartMoment kStart{std::chrono::system_clock::now(), std::chrono::steady_clock::now()};

bool Qualifies(const ifaddrs& entry) {
  if (entry.ifa_addr == nullptr || entry.ifa_netmask == nullptr || entry.ifa_addr->sa_family != AF_INET) {
    return false;
  }
  uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr.s_addr);
  const bool loopback = (ip >> 24) == 127;
  const bool multicast = (ip >> 28) == 0xE;
  const bool link_local = (ip >> 16) == 0xA9FE;
  return !loopback && !multicast && !link_local;
}

}  // namespace

const StartMoment& StartTime() { return kStart; }

std::string UpTimeText(std::chrono::steady_clock::duration running) {
  using namespace std::chrono;
  // Days come from whole hours, so 90061 s gives 25 h, that is 1 day, then 1 h, 1 min and 1 s.
  auto days = duration_cast<hours>(running).count() / 24;
  running -= hours(days * 24);
  auto h = duration_cast<hours>(running);
  running -= h;
  auto m = duration_cast<minutes>(running);
  running -= m;
  auto s = duration_cast<seconds>(running);
  return fmt::format("{} Days {} Hours {} Mins {} Secs", days, h.count(), m.count(), s.count());
}

std::string UpTimeString() { return UpTimeText(std::chrono::steady_clock::now() - StartTime().steady); }

std::string LocalIP() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::string result;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (!Qualifies(*entry)) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    // Each match overwrites the previous one, so the last qualifying interface in list order wins.
    result = text;
  }
  ::freeifaddrs(list);
  return result;
}

bool IsPortInUse(int port) {
  if (port < 0 || port > 65535) return false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // A nonblocking connect usually returns EINPROGRESS; the socket turns writable when it finishes,
  // and SO_ERROR tells whether it succeeded. No answer within 3000 ms counts as not in use.
  if (!open && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 3000) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      open = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  ::close(fd);
  return open;
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  // Only the soft limit moves, and a setrlimit failure is ignored.
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

void PauseExit(int exit_status) {
  KW_LOG("Press any to exit");
  if (::isatty(STDIN_FILENO)) {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios raw = saved;
      raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      // VMIN 1 and VTIME 0 make the read return after exactly one key, with no echo; the saved
      // settings are put back afterwards.
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
      char key = 0;
      (void)!::read(STDIN_FILENO, &key, 1);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
  }
  // Other threads of the process may still run: end without running destructors under them.
  std::fflush(nullptr);
  std::_Exit(exit_status);
}

}  // namespace kw::runtime
