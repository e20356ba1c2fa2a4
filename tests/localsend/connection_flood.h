#pragma once

#include <QTimer>
#include <string>
#include <vector>

namespace tavrin::testing {

// Idle connections from many addresses, each opened again as soon as the listener closes it,
// as a host that means to lock devices out keeps them; driven by the event loop
// of whoever holds it. Only loopback addresses (127.0.2.2 and up).
class ReconnectingFlood {
 public:
  ReconnectingFlood(unsigned short port, int addresses, int each);
  ~ReconnectingFlood();
  int reconnects = 0;

 private:
  struct Held {
    std::string from;
    int fd;
  };
  void refill();
  int connectFrom(const std::string& from) const;

  unsigned short port_;
  std::vector<Held> held_;
  QTimer timer_;
};

}  // namespace tavrin::testing
