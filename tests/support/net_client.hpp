#pragma once

#include <chrono>
#include <map>
#include <string>

namespace kw::test {

/// A plain TCP connection to 127.0.0.1 for talking to the server as a client would.
class TcpClient {
 public:
  explicit TcpClient(int port);
  ~TcpClient();
  bool connected() const { return fd_ >= 0; }
  void Send(const std::string& bytes) const;
  /// Everything the server sends until it closes the connection or `limit` passes.
  std::string ReadUntilClose(std::chrono::milliseconds limit = std::chrono::seconds(10));
  /// True when the server closed the connection within `limit`.
  bool ClosedWithin(std::chrono::milliseconds limit);

 private:
  int fd_ = -1;
  bool closed_ = false;
};

/// A listening TCP socket held by a test, on a port the system picks.
class TcpListener {
 public:
  enum class On { kLoopback, kAllIPv4, kIPv6LoopbackOnly };
  explicit TcpListener(On where);
  ~TcpListener();
  /// False when the host cannot listen there (no IPv6, say).
  bool listening() const { return port_ != 0; }
  int port() const { return port_; }
  void Close();

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct HttpReply {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string Header(const std::string& name) const;
};

/// Sends one request with "Connection: close" and reads the whole reply.
HttpReply HttpGet(int port, const std::string& target, const std::string& method = "GET",
                  const std::string& extra_headers = "");

}  // namespace kw::test
