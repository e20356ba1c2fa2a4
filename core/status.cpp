/*
 * Sorts errno values into the few Reasons that callers can act on and keeps the system's own words
 * as the detail.
 */
#include "core/status.h"

#include <cerrno>
#include <cstring>

namespace tavrin {

Status Status::fromErrno(int error, std::string subject) {
  const auto reason = [error] {
    switch (error) {
      case ENOENT:
        return Reason::notFound;
      case EACCES:
      case EPERM:
        return Reason::noPermission;
      case ENOSPC:
      case EDQUOT:
        return Reason::diskFull;
      case EROFS:
        return Reason::readOnly;
      case ENOTDIR:
        return Reason::notAFolder;
      case EISDIR:
      case ENOTEMPTY:
      case EEXIST:
        return Reason::notAFile;
      // Zero lands here too, so a Status made from an error number is never ok.
      default:
        return Reason::failed;
    }
  }();
  return Status(reason, std::strerror(error), std::move(subject));
}

}  // namespace tavrin
