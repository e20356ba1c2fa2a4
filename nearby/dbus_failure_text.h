// What a failed call to a sharing service on D-Bus means, in the user's words.
#pragma once

#include <string>

#include "core/status.h"

namespace tavrin {

// The {reason} of "{service} could not send to {device}: {reason}", from a status that
// dbusFailure made. D-Bus's own texts are for developers ("Did not receive a reply. Possible
// causes include ..."), so the errors a user meets are named by what they mean; a peer's own
// message is kept.
std::string dbusFailureText(const Status& status);

}  // namespace tavrin
