// Folder change events from inotify, delivered on the Qt event loop.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace tavrin {

class InotifyInstance;

class InotifyFolderEvents : public FolderEvents {
 public:
  InotifyFolderEvents();
  ~InotifyFolderEvents() override;
  // Null when the folder cannot be watched (missing, not a folder, no permission, no inotify
  // instance or watch left).
  std::unique_ptr<FolderEventSource> openFolder(const std::string& path,
                                                unsigned eventMask) override;

 private:
  // Shared by its sources, which may outlive it; made at the first folder.
  std::shared_ptr<InotifyInstance> instance_;
};

// The folder events an inotify mask stands for.
unsigned folderEventsFromInotify(std::uint32_t mask);

}  // namespace tavrin
