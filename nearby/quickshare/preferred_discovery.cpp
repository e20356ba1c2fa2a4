/*
 * Passes both sources' change signals on as its own, starts Avahi first, and starts the other only
 * when Avahi reports itself unavailable.
 */
#include "nearby/quickshare/preferred_discovery.h"

namespace tavrin {

PreferredDiscovery::PreferredDiscovery(std::unique_ptr<AvahiDiscovery> avahi,
                                       std::unique_ptr<MdnsDiscovery> own)
    : avahi_(std::move(avahi)), own_(std::move(own)) {
  connect(avahi_.get(), &QuickShareDiscovery::changed, this, &QuickShareDiscovery::changed);
  connect(own_.get(), &QuickShareDiscovery::changed, this, &QuickShareDiscovery::changed);
  connect(avahi_.get(), &AvahiDiscovery::unavailable, this, [this] {
    // A report that comes after stop() must not start a search that nobody would end.
    if (running_) own_->start();
  });
}

void PreferredDiscovery::start() {
  if (running_) return;
  running_ = true;
  avahi_->start();
}

void PreferredDiscovery::stop() {
  running_ = false;
  avahi_->stop();
  own_->stop();
}

std::vector<FoundPhone> PreferredDiscovery::phones() const {
  // The fallback's list replaces Avahi's; the two are not merged.
  return own_->running() ? own_->phones() : avahi_->phones();
}

}  // namespace tavrin
