// For the benchmarks: a sharing service that is always there and takes any files; what an
// offer leads to is the subclass's `send`, answered through `delegate()`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrin {

class InstantSharing : public SharingServices, public SharingService {
 public:
  std::shared_ptr<SharingService> nearbySharing() override {
    return std::shared_ptr<SharingService>(this, [](SharingService*) {});
  }
  bool canSend(const std::vector<std::string>&) override { return true; }
  void setDelegate(std::weak_ptr<SharingServiceDelegate> d) override { delegate_ = std::move(d); }

 protected:
  std::shared_ptr<SharingServiceDelegate> delegate() const { return delegate_.lock(); }

 private:
  std::weak_ptr<SharingServiceDelegate> delegate_;
};

}  // namespace tavrin
