#pragma once
// A loopback port that refuses every connection while the object lives: a
// socket bound to it that never listens. Programs a test starts get an
// address there (--remote-config), so that no dev server another test or a
// person runs on the game's default port (8765) answers them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace mossgate::testing {

class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  int port() const { return port_; }
  // The remote configuration's address on it.
  std::string remoteConfig() const { return "http://127.0.0.1:" + std::to_string(port_) + "/config/game_en.xml"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace mossgate::testing
