#include "platform/qt/qt_sharing.h"

#include "platform/qt/sharing/nearby_sharing.h"

namespace tavrin {

std::unique_ptr<SharingServices> makeSharingServices() {
  return NearbySharingServices::forSession();
}

}  // namespace tavrin
