#include "platform/qt/inotify_folder_events.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <memory>
#include <set>
#include <string>

#include "platform/qt/modal_gate.h"

namespace tavrin {
namespace {

// Entries created, deleted, moved in or out, written, closed after writing; the folder moved
// or deleted. (Writes only tell which files are still open for writing: the kernel folds
// repeated ones while they wait to be read.)
constexpr std::uint32_t kWatchedMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_MODIFY | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF |
                                       IN_ONLYDIR;
// More files open for writing at once than a screenshot folder sees: past it, nothing is
// known, and the quiet time stands alone.
constexpr size_t kMaxOpenForWriting = 256;

class InotifySource : public FolderEventSource {
 public:
  InotifySource(int fd, unsigned mask) : fd_(fd), mask_(mask) {}
  ~InotifySource() override { cancel(); }

  void setEventHandler(std::function<void(unsigned)> handler) override {
    handler_ = std::move(handler);
  }
  void resume() override {
    if (fd_ < 0 || notifier_) return;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
  }
  bool stillBeingWritten(const std::string& name) const override {
    return openForWriting_.count(name) > 0;
  }
  void cancel() override {
    alive_.reset();  // events that wait for an alert to close are dropped with the watch
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void drain() {
    alignas(struct inotify_event) char buffer[16 * 1024];
    unsigned events = 0;
    for (;;) {
      const auto n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        events |= folderEventsFromInotify(event->mask);
        track(*event);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
    events &= mask_;
    // One call per wake-up is enough: every event only restarts the same wait.
    if (events == 0 || !handler_) return;
    ModalGate::shared().run([alive = std::weak_ptr<int>(alive_), handler = handler_, events] {
      if (alive.lock()) handler(events);
    });
  }

  // A write opens a file's unfinished time; its close after writing, its deletion or its move
  // away ends it (a file moved in was written elsewhere: it is whole).
  void track(const struct inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      openForWriting_.clear();  // events were lost: nothing is known
      return;
    }
    if (event.len == 0 || (event.mask & IN_ISDIR)) return;
    const std::string name(event.name);  // NUL-padded
    if (event.mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
      openForWriting_.erase(name);
    } else if ((event.mask & IN_MODIFY) && openForWriting_.size() < kMaxOpenForWriting) {
      openForWriting_.insert(name);
    }
  }

  int fd_;
  unsigned mask_;
  std::set<std::string> openForWriting_;
  std::function<void(unsigned)> handler_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

unsigned folderEventsFromInotify(std::uint32_t mask) {
  unsigned events = 0;
  if (mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE)) {
    events |= kFolderEventWrite;  // the folder's content changed
  }
  if (mask & IN_MOVE_SELF) events |= kFolderEventRename;
  if (mask & (IN_DELETE_SELF | IN_IGNORED)) events |= kFolderEventDelete;
  return events;
}

std::unique_ptr<FolderEventSource> InotifyFolderEvents::openFolder(const std::string& path,
                                                                   unsigned eventMask) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::inotify_add_watch(fd, path.c_str(), kWatchedMask) < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InotifySource>(fd, eventMask);
}

}  // namespace tavrin
