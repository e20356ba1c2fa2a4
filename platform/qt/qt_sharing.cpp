/*
 * Joins the platform's sharing factory to the nearby-sharing service made for this session.
 */
#include "platform/qt/qt_sharing.h"

#include "platform/qt/sharing/nearby_sharing.h"

namespace tavrin {

std::unique_ptr<SharingServices> makeSharingServices(const std::string& supportFolder) {
  return NearbySharingServices::forSession(supportFolder);
}

}  // namespace tavrin
