#pragma once

#include <chrono>
#include <string>

namespace kw::runtime {

/// The moment the process started: wall clock for display, steady clock for measuring.
struct StartMoment {
  std::chrono::system_clock::time_point wall;
  std::chrono::steady_clock::time_point steady;
};
const StartMoment& StartTime();

/// "%d Days %d Hours %d Mins %d Secs" for a running time.
std::string UpTimeText(std::chrono::steady_clock::duration running);
/// Running time since StartTime().
std::string UpTimeString();

/// The last qualifying IPv4 address of this host's interfaces, or empty.
std::string LocalIP();
/// True when something accepts TCP connections on 127.0.0.1 at `port` (3 s limit).
bool IsPortInUse(int port);

/// Raises the soft limit of open files to the hard limit: every agent connection holds one.
void RaiseOpenFileLimit();

/// Logs "Press any to exit", waits for one key when standard input is a terminal, then exits.
[[noreturn]] void PauseExit(int exit_status);

}  // namespace kw::runtime
