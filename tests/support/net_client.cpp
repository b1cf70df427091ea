/*
 * Blocking socket helpers for tests. TcpClient connects to loopback, sends everything, and reads
 * until the peer closes or a deadline passes. TcpListener holds a port the system picks. HttpGet
 * pairs a client with a simple HTTP/1.1 reply parser. closed_ remembers that the peer has closed,
 * so ReadUntilClose and ClosedWithin can be called one after the other.
 */
#include "support/net_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace kw::test {

TcpClient::TcpClient(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On a failed connect the descriptor is closed and fd_ becomes -1, which connected() then
  // reports.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

TcpClient::~TcpClient() {
  if (fd_ >= 0) ::close(fd_);
}

void TcpClient::Send(const std::string& bytes) const {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may write only part of the buffer, hence the loop; MSG_NOSIGNAL keeps a closed peer
    // from raising SIGPIPE, and an error or zero return leaves the rest unsent without reporting
    // it.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::string TcpClient::ReadUntilClose(std::chrono::milliseconds limit) {
  std::string out;
  // The deadline is fixed on entry, so each poll waits only for the time left; for example, with a
  // 10 s limit and 3 s already spent, poll waits at most 7 s.
  auto until = std::chrono::steady_clock::now() + limit;
  while (!closed_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    // A poll timeout or error ends the read without marking the connection closed; only recv
    // returning zero or an error sets closed_.
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

bool TcpClient::ClosedWithin(std::chrono::milliseconds limit) {
  // The data read is dropped; the result is also true if an earlier read had already seen the
  // close.
  ReadUntilClose(limit);
  return closed_;
}

// The address's port is zero, so bind lets the system choose it and getsockname reads it back; if
// any step fails, port_ stays 0 and listening() is false.
TcpListener::TcpListener(On where) {
  if (where == On::kIPv6LoopbackOnly) {
    fd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    socklen_t len = sizeof addr;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin6_port);
    }
    return;
  }
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(where == On::kLoopback ? INADDR_LOOPBACK : INADDR_ANY);
  socklen_t len = sizeof addr;
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd_, 16) == 0 &&
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port_ = ntohs(addr.sin_port);
  }
}

TcpListener::~TcpListener() { Close(); }

void TcpListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string HttpReply::Header(const std::string& name) const {
  // Names are stored lower-cased, so callers must pass a lower-case name; with duplicate headers
  // this returns one of them, and an empty string when none exists.
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

HttpReply HttpGet(int port, const std::string& target, const std::string& method, const std::string& extra_headers) {
  TcpClient client(port);
  HttpReply reply;
  if (!client.connected()) return reply;
  // Connection: close makes the server end the connection after the reply, which is what
  // ReadUntilClose waits for.
  client.Send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra_headers + "\r\n");
  std::string raw = client.ReadUntilClose();
  size_t header_end = raw.find("\r\n\r\n");
  // A failed connect or a reply without a blank line leaves status 0 and everything else empty.
  if (header_end == std::string::npos) return reply;
  std::istringstream head(raw.substr(0, header_end));
  std::string line;
  std::getline(head, line);
  // In "HTTP/1.1 200 OK" the code sits at characters 9 to 11, which gives 200; lines shorter than
  // 12 characters leave status at 0.
  if (line.size() >= 12) reply.status = std::stoi(line.substr(9, 3));
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // The value starts after the first colon with leading spaces removed; lines with no colon are
    // skipped.
    size_t value_start = line.find_first_not_of(' ', colon + 1);
    reply.headers.emplace(name, value_start == std::string::npos ? "" : line.substr(value_start));
  }
  // The body is everything after the blank line, exactly as received.
  reply.body = raw.substr(header_end + 4);
  return reply;
}

}  // namespace kw::test
