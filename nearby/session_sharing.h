// The nearby-sharing service of this session, with every transport Tavrin has.
#pragma once

#include <memory>
#include <string>

#include "nearby/nearby_sharing.h"

namespace tavrin {

// LocalSend on the local network (its identity kept in `supportFolder`), KDE Connect,
// GSConnect and Bluetooth on this session's buses, and Quick Share's phones on the local
// network, listed in that order.
std::unique_ptr<NearbySharingServices> sessionSharing(const std::string& supportFolder);

}  // namespace tavrin
