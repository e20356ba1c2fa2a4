// Folder change events from inotify, delivered on the Qt event loop.
#pragma once

#include "platform/platform.h"

namespace tavrin {

class InotifyFolderEvents : public FolderEvents {
 public:
  // Null when the folder cannot be watched (missing, not a folder, no permission, no
  // inotify instances left).
  std::unique_ptr<FolderEventSource> openFolder(const std::string& path,
                                                unsigned eventMask) override;
};

// The folder events an inotify mask stands for.
unsigned folderEventsFromInotify(std::uint32_t mask);

}  // namespace tavrin
