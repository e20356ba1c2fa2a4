#include "platform/qt/inotify_folder_events.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace

class InotifySource;

// One inotify instance for all of the program's watches: a watch is added to it and removed
// from it, which costs nothing, where closing an instance waits for the kernel (10 to 20 ms
// each, on the event loop, at every switch to batch mode); and each user may have only few
// instances (fs.inotify.max_user_instances, 128 by default).
class InotifyInstance {
 public:
  // Null when the kernel gives no instance (none left).
  static std::shared_ptr<InotifyInstance> open() {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return fd < 0 ? nullptr : std::shared_ptr<InotifyInstance>(new InotifyInstance(fd));
  }
  ~InotifyInstance() { ::close(fd_); }

  // The watch of `path` for `source`; -1 when it cannot be watched. (Two sources on one folder
  // share its watch.)
  int add(const std::string& path, InotifySource* source) {
    const int wd = ::inotify_add_watch(fd_, path.c_str(), kWatchedMask);
    if (wd >= 0) sources_[wd].push_back(source);
    return wd;
  }
  void remove(int wd, InotifySource* source) {
    const auto found = sources_.find(wd);
    if (found == sources_.end()) return;  // the kernel dropped it already
    std::erase(found->second, source);
    if (!found->second.empty()) return;
    sources_.erase(found);
    ::inotify_rm_watch(fd_, wd);
  }

 private:
  explicit InotifyInstance(int fd) : fd_(fd), notifier_(fd, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { drain(); });
  }
  void drain();

  int fd_;
  QSocketNotifier notifier_;
  std::map<int, std::vector<InotifySource*>> sources_;  // by watch descriptor
};

class InotifySource : public FolderEventSource {
 public:
  InotifySource(std::shared_ptr<InotifyInstance> instance, unsigned mask)
      : instance_(std::move(instance)), mask_(mask) {}
  ~InotifySource() override { cancel(); }
  bool watch(const std::string& path) { return (wd_ = instance_->add(path, this)) >= 0; }

  void setEventHandler(std::function<void(unsigned)> handler) override {
    handler_ = std::move(handler);
  }
  void resume() override {
    if (resumed_ || !alive_) return;
    resumed_ = true;
    deliver(std::exchange(pending_, 0u));  // what happened since it was opened
  }
  bool stillBeingWritten(const std::string& name) const override {
    return openForWriting_.count(name) > 0;
  }
  void cancel() override {
    alive_.reset();  // events that wait for an alert to close are dropped with the watch
    if (wd_ >= 0) instance_->remove(wd_, this);
    wd_ = -1;
  }

  // From the instance, while it reads: what happened in the folder.
  void heard(const struct inotify_event& event) {
    track(event);
    events_ |= folderEventsFromInotify(event.mask);
    if (event.mask & IN_IGNORED) wd_ = -1;  // the kernel removed the watch (the folder went)
  }
  // Once it has read all: one call per wake-up is enough, as every event only restarts the
  // same wait.
  void deliver() { deliver(std::exchange(events_, 0u)); }
  std::weak_ptr<int> alive() const { return alive_; }

 private:
  void deliver(unsigned events) {
    events &= mask_;
    if (events == 0) return;
    if (!resumed_) {
      pending_ |= events;
      return;
    }
    if (!handler_) return;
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

  std::shared_ptr<InotifyInstance> instance_;
  int wd_ = -1;
  unsigned mask_;
  bool resumed_ = false;
  unsigned events_ = 0;   // heard in this read
  unsigned pending_ = 0;  // heard before it was resumed
  std::set<std::string> openForWriting_;
  std::function<void(unsigned)> handler_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

void InotifyInstance::drain() {
  alignas(struct inotify_event) char buffer[16 * 1024];
  std::vector<std::pair<std::weak_ptr<int>, InotifySource*>> heard;
  const auto hear = [&heard](InotifySource* source, const struct inotify_event& event) {
    source->heard(event);
    if (std::none_of(heard.begin(), heard.end(), [&](const auto& h) { return h.second == source; }))
      heard.emplace_back(source->alive(), source);
  };
  for (;;) {
    const auto n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {  // for every watch: events were lost
        for (const auto& [wd, sources] : sources_)
          for (InotifySource* source : sources) hear(source, *event);
        continue;
      }
      const auto found = sources_.find(event->wd);
      if (found == sources_.end()) continue;  // a watch removed a moment ago
      for (InotifySource* source : found->second) hear(source, *event);
      if (event->mask & IN_IGNORED) sources_.erase(found);
    }
  }
  // Handlers may open and cancel sources: each is told only while it lives.
  for (const auto& [alive, source] : heard) {
    if (alive.lock()) source->deliver();
  }
}

unsigned folderEventsFromInotify(std::uint32_t mask) {
  unsigned events = 0;
  if (mask &
      (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_Q_OVERFLOW)) {
    events |= kFolderEventWrite;  // the folder's content changed (or may have)
  }
  if (mask & IN_MOVE_SELF) events |= kFolderEventRename;
  if (mask & (IN_DELETE_SELF | IN_IGNORED)) events |= kFolderEventDelete;
  return events;
}

InotifyFolderEvents::InotifyFolderEvents() = default;
InotifyFolderEvents::~InotifyFolderEvents() = default;

std::unique_ptr<FolderEventSource> InotifyFolderEvents::openFolder(const std::string& path,
                                                                   unsigned eventMask) {
  if (!instance_) instance_ = InotifyInstance::open();
  if (!instance_) return nullptr;
  auto source = std::make_unique<InotifySource>(instance_, eventMask);
  if (!source->watch(path)) return nullptr;
  return source;
}

}  // namespace tavrin
