#include "store/virt_link.hpp"

#include <mysql.h>

#include <string>

#include "runtime/config.hpp"

namespace kw::store {
namespace {

constexpr const char* kDatabase = "ovirt_development";
constexpr unsigned kPort = 3306;

// Held for the life of the process and never closed.
MYSQL* link = nullptr;
bool link_open = false;

}  // namespace

void OpenVirtLink() {
  auto conf = runtime::Conf();
  const std::string host = conf->Value("rtsp", "clouddeskip");
  const std::string user = conf->Value("rtsp", "clouddesk_username");
  const std::string password = conf->Value("rtsp", "clouddesk_password");

  // The address is the host followed by ":3306"; a host that carries a port of its own makes an
  // address with two ports, which cannot be reached.
  std::string address = host + ":" + std::to_string(kPort);
  std::string connect_host = address.substr(0, address.rfind(':'));
  if (connect_host.empty()) connect_host = "127.0.0.1";  // the local machine, over TCP

  link = mysql_init(nullptr);
  if (link == nullptr) return;
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(link, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(link, MYSQL_SET_CHARSET_NAME, "utf8");
  link_open = mysql_real_connect(link, connect_host.c_str(), user.c_str(), password.c_str(), kDatabase, kPort, nullptr,
                                 0) != nullptr;
}

bool VirtLinkOpen() { return link_open; }

}  // namespace kw::store
