#include "platform/qt/qt_sharing.h"

namespace tavrin {
namespace {

// No nearby-transfer service is connected yet: every lookup finds none.
class NoSharingServices : public SharingServices {
 public:
  std::shared_ptr<SharingService> sharingServiceNamed(const std::string&) override {
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<SharingServices> makeSharingServices() {
  return std::make_unique<NoSharingServices>();
}

}  // namespace tavrin
