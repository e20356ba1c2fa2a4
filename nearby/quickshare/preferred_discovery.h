// The desktop's mDNS (Avahi) when it runs, and Tavrin's own otherwise: asked afresh each time
// the window looks, and changed over while it looks when Avahi goes.
#pragma once

#include <memory>

#include "nearby/quickshare/avahi_discovery.h"
#include "nearby/quickshare/mdns_discovery.h"

namespace tavrin {

class PreferredDiscovery : public QuickShareDiscovery {
  Q_OBJECT
 public:
  PreferredDiscovery(std::unique_ptr<AvahiDiscovery> avahi, std::unique_ptr<MdnsDiscovery> own);

  void start() override;
  void stop() override;
  bool running() const override { return running_; }
  std::vector<FoundPhone> phones() const override;

 private:
  std::unique_ptr<AvahiDiscovery> avahi_;
  std::unique_ptr<MdnsDiscovery> own_;
  bool running_ = false;
};

}  // namespace tavrin
