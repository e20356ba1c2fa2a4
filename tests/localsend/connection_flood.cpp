#include "tests/localsend/connection_flood.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrin::testing {

ReconnectingFlood::ReconnectingFlood(unsigned short port, int addresses, int each) : port_(port) {
  for (int a = 0; a < addresses; ++a) {
    for (int i = 0; i < each; ++i) held_.push_back({"127.0.2." + std::to_string(a + 2), -1});
  }
  refill();
  QObject::connect(&timer_, &QTimer::timeout, [this] { refill(); });
  timer_.start(2);
}

ReconnectingFlood::~ReconnectingFlood() {
  for (const auto& h : held_) ::close(h.fd);
}

void ReconnectingFlood::refill() {
  std::vector<pollfd> polled;
  for (const auto& h : held_) polled.push_back({h.fd, h.fd < 0 ? short(0) : short(POLLIN), 0});
  ::poll(polled.data(), polled.size(), 0);
  for (size_t i = 0; i < held_.size(); ++i) {
    if (held_[i].fd >= 0 && !(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    if (held_[i].fd >= 0) ++reconnects;
    ::close(held_[i].fd);
    held_[i].fd = connectFrom(held_[i].from);
  }
}

int ReconnectingFlood::connectFrom(const std::string& from) const {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in local{}, peer{};
  local.sin_family = peer.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
  peer.sin_port = htons(port_);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);  // in progress
  return fd;
}

}  // namespace tavrin::testing
