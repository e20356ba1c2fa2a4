// A deterministic backend for tests: a virtual clock drives the main queue, and every other
// service is set, fired or observed by the test. Files are real, under a temporary home.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/linux_system_services.h"
#include "platform/platform.h"

namespace tavrin::testing {

class TestClock : public Clock {
 public:
  double now() const override { return now_; }
  void set(double now) { now_ = now; }

 private:
  double now_ = 1'800'000'000.0;
};

class TestMainQueue : public MainQueue {
 public:
  explicit TestMainQueue(TestClock& clock) : clock_(clock) {}
  using MainQueue::runAfter;
  void runSoon(Task task) override;
  void runAfter(double seconds, Task task) override;

  // Moves the clock forward, running exactly the tasks that fall due, in order of due time
  // (then of scheduling), each with the clock at its due time.
  void advance(double seconds);
  // Runs what is due now, including what those tasks queue for now.
  void runDue() { advance(0); }
  size_t scheduledCount() const { return tasks_.size(); }
  // Due times (absolute) of the tasks still waiting.
  std::vector<double> dueTimes() const;

 private:
  struct Scheduled {
    double due;
    unsigned long sequence;
    Task task;
  };
  TestClock& clock_;
  std::vector<Scheduled> tasks_;
  unsigned long sequence_ = 0;
};

// Every service below notes its calls in one journal, so that a test sees their order.
using Journal = std::vector<std::string>;

class TestAlerts : public Alerts {
 public:
  int runModal(const Alert& alert) override;
  void notify(const std::string& sentence) override { notices.push_back(sentence); }
  Journal* journal = nullptr;
  std::vector<Alert> shown;
  std::vector<std::string> notices;  // told without an alert
  // Responses for the next alerts (button places), in order; 0 (the first) when none is left.
  std::deque<int> responses;
  // Runs while an alert is up, to look at the state an alert blocks in.
  std::function<void(const Alert&)> whileShown;
};

class TestApplication : public Application {
 public:
  void setDelegate(ApplicationDelegate* d) override { delegate = d; }
  int run() override;
  void showStatusIcon() override;
  void setQuitShortcut(Task quit) override {
    note("setQuitShortcut");
    quitShortcut = std::move(quit);
  }
  bool setStatusIconImage(const std::string& path) override;
  void setIconToolTip(const std::string& text) override { toolTip = text; }
  std::string toolTip;
  void terminate() override { ++terminations; }
  std::optional<std::string> resourcePath(const std::string& name,
                                          const std::string& extension) const override;

  // The path of the image shown, empty before the first.
  const std::string& iconPath() const { return icon; }

  ApplicationDelegate* delegate = nullptr;
  bool statusIconShown = false;
  Task quitShortcut;
  std::string icon;
  int iconChanges = 0;
  int terminations = 0;
  std::set<std::string> resources{"icon-multi.png", "icon-single.png"};
  std::set<std::string> unloadableImages;  // paths that are no picture
  std::vector<std::string> calls;          // every call, by name, in order
  Journal* journal = nullptr;
  void note(const std::string& call) {
    calls.push_back(call);
    if (journal) journal->push_back(call);
  }
};

class TestSharingService;

class TestSharing : public SharingServices {
 public:
  std::shared_ptr<SharingService> nearbySharing() override;

  bool available = true;
  bool acceptsItems = true;
  int lookups = 0;
  // Every service handed out, newest last.
  std::vector<std::shared_ptr<TestSharingService>> services;
  TestSharingService& last() { return *services.back(); }
};

class TestSharingService : public SharingService {
 public:
  explicit TestSharingService(const TestSharing& owner) : owner_(owner) {}
  bool canSend(const std::vector<std::string>& items) override;
  void setDelegate(std::weak_ptr<SharingServiceDelegate> d) override { delegate = std::move(d); }
  void send(const std::vector<std::string>& items) override;

  // The outcome of the presentation under way, as the platform would report it.
  void succeed();
  // Success for these items alone (the device took only some).
  void succeedWith(const std::vector<std::string>& items);
  void fail(const ShareFailure& failure);
  void fail(const std::string& reason) { fail(ShareFailure{Status(Reason::failed), reason}); }
  void cancel() { fail(ShareFailure{Status(Reason::cancelled), ""}); }

  std::weak_ptr<SharingServiceDelegate> delegate;
  std::vector<std::string> askedItems;
  std::vector<std::vector<std::string>> performed;

 private:
  const TestSharing& owner_;
};

class TestLoginItem : public LoginItem {
 public:
  bool isEnabled() override { return enabled; }
  Status registerLoginItem() override;
  Status unregisterLoginItem() override;

  bool enabled = false;
  Journal* journal = nullptr;
  std::optional<std::string> failure;  // when set, both calls fail with these words
  // Runs as a registration begins, to look at what is already written then.
  std::function<void()> whileRegistering;
  int registrations = 0;
  int unregistrations = 0;
};

class TestHotKeys : public HotKeys {
 public:
  std::optional<HotKeyRef> registerHotKey(std::function<void()> pressed) override;
  // A press of the shortcut: runs the handler when the binding holds.
  void press();

  std::function<void()> handler;
  Journal* journal = nullptr;
  bool bindSucceeds = true;  // false: the desktop has no shortcut to give
  int registrations = 0;
};

class TestFolderEvents : public FolderEvents {
 public:
  std::unique_ptr<FolderEventSource> openFolder(const std::string& path,
                                                unsigned eventMask) override;
  // Delivers events to every running source on the folder.
  void fire(const std::string& path, unsigned events = kFolderEventWrite);

  struct SourceState {
    std::string path;
    unsigned mask = 0;
    bool resumed = false;
    bool cancelled = false;  // the descriptor is closed
    std::function<void(unsigned)> handler;
  };
  int opens = 0;
  std::set<std::string> beingWritten;  // entry names still open for writing, in any folder
  Journal* journal = nullptr;
  std::set<std::string> unopenable;  // paths that fail to open, besides missing folders
  std::vector<std::shared_ptr<SourceState>> sources;
  // Sources whose descriptor is still open (on `path` only, when given).
  int openDescriptors(const std::string& path = "") const;
  // How often `path` was opened.
  int opensOf(const std::string& path) const;
};

class TestOverlays : public Overlays {
 public:
  std::unique_ptr<OverlayWindow> makeWindow(const ModeOverlay& overlay) override;

  struct WindowState {
    ModeOverlay overlay;
    int frontOrders = 0;
    bool onScreen = false;
  };
  std::vector<std::shared_ptr<WindowState>> windows;
  int windowsOnScreen() const;
};

// The texts as the program was first written, for macOS.
Texts macTexts();

// All of it, with the system locations pointed at `environment` (HOME and the XDG variables).
class TestPlatform {
 public:
  explicit TestPlatform(std::map<std::string, std::string> environment);

  Journal journal;  // the calls of the application, alerts, login item, hot key and watcher
  LinuxSystemServices system;
  TestClock clock;
  TestMainQueue mainQueue{clock};
  TestAlerts alerts;
  TestApplication application;
  TestSharing sharing;
  TestLoginItem loginItem;
  TestHotKeys hotKeys;
  TestFolderEvents folderEvents;
  TestOverlays overlays;
  Texts texts = macTexts();
  Platform platform{system,    clock,   mainQueue,    alerts,   application, sharing,
                    loginItem, hotKeys, folderEvents, overlays, texts};
};

}  // namespace tavrin::testing
